// Fuzz target: the whole message-to-RTF conversion of one message file's bytes.
// Any failure other than the converter's own error is a finding.
#include <cstddef>
#include <cstdint>
#include <span>

#include "converter/ConvertError.h"
#include "converter/Converter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    (void)qm::ConvertMessageToRtf(std::span<const std::uint8_t>(data, size));
  } catch (const qm::ConvertError&) {
  }
  return 0;
}
