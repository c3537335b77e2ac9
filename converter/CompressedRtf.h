// Compressed RTF bodies of messages: LZFu decompression with its CRC check, and the
// uncompressed MELA form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qm {

// The RTF bytes of a stored body; throws ConvertError on a damaged or unknown body. The result
// has room for `spare` more bytes, so that a caller who appends a little does not copy it again.
std::string DecompressRtf(std::span<const std::uint8_t> stored, std::size_t spare = 0);

// The body format's CRC-32: initial value 0, no final inversion.
std::uint32_t RtfCrc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

}  // namespace qm
