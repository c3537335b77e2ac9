// Compressed-RTF bodies for test fixtures: LZFu compression with a longest-match search, and
// the uncompressed MELA form.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qm::testing {

// CRC-32 as compressed RTF uses it: reflected table, initial value 0, no final inversion.
std::uint32_t CompressedRtfCrc(std::span<const std::uint8_t> data);

// The whole stored body: 16-byte header (COMPSIZE, RAWSIZE, "LZFu", CRC) and the LZFu data.
std::vector<std::uint8_t> CompressRtf(std::string_view rtf);

// The uncompressed form with CRC 0. raw_size_delta is added to the declared raw size, so a
// fixture can declare more bytes than it stores, as one widely used writer does (+12).
std::vector<std::uint8_t> MakeMelaRtf(std::string_view rtf, std::int64_t raw_size_delta = 0);

}  // namespace qm::testing
