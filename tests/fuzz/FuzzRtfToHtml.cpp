// Fuzz target: the readers that write HTML from RTF (rich text as HTML, de-encapsulated HTML and
// plain text) and the charset handling of HTML, all on the same bytes.
// Any failure other than the converter's own error is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "converter/ConvertError.h"
#include "converter/EncapsulatedBody.h"
#include "converter/HtmlCharset.h"
#include "converter/RtfToHtml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)qm::rtf::FindEncapsulation(bytes);
  try {
    (void)qm::html::RtfToHtml(bytes);
  } catch (const qm::ConvertError&) {
  }
  try {
    (void)qm::rtf::DeencapsulateHtml(bytes);
  } catch (const qm::ConvertError&) {
  }
  try {
    (void)qm::rtf::DeencapsulateText(bytes);
  } catch (const qm::ConvertError&) {
  }
  (void)qm::html::DeclareUtf8(qm::html::DecodeHtml(bytes, 1252, 932));
  return 0;
}
