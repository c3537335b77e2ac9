// Fuzz target: the RTF reader, both the formatted model and the plain text.
// Any failure other than the converter's own error is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "converter/ConvertError.h"
#include "converter/RtfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view rtf(reinterpret_cast<const char*>(data), size);
  try {
    (void)qm::rtf::ReadRtf(rtf);
  } catch (const qm::ConvertError&) {
  }
  try {
    (void)qm::rtf::RtfToText(rtf);
  } catch (const qm::ConvertError&) {
  }
  return 0;
}
