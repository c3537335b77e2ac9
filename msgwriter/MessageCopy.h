// An attached message written out as a message file of its own, for a PDF that carries it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm {
class CompoundFile;
}

namespace qm::testing {

// The message in `storage` of `file` (an attachment's embedded message object) as a whole
// message file: every stream and storage under it kept as stored, its property stream's header
// widened to a top-level message's, and the named-property map of the file it came from copied
// in, since its named properties refer to that map. Throws ConvertError when the storage cannot
// be read.
std::vector<std::uint8_t> StandaloneMessage(const CompoundFile& file, std::size_t storage);

}  // namespace qm::testing
