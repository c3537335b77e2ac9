// The converter program's bytes, carried inside our programs at build time so that a print
// run can write it out without finding it anywhere on disk.
#pragma once

#include <cstdint>
#include <span>

namespace qm::linux_platform {

// The stripped MSG2RTF executable (empty when the build had none).
std::span<const std::uint8_t> ConverterResource();

}  // namespace qm::linux_platform
