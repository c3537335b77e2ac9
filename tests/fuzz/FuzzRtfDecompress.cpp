// Fuzz target: the compressed-RTF decoder (LZFu and MELA) on a stored body.
// Any failure other than the converter's own error is a finding.
#include <cstddef>
#include <cstdint>
#include <span>

#include "converter/CompressedRtf.h"
#include "converter/ConvertError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    (void)qm::DecompressRtf(std::span<const std::uint8_t>(data, size));
  } catch (const qm::ConvertError&) {
  }
  return 0;
}
