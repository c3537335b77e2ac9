// Fuzz target: the RTF reading core under a listener that reads every destination its own way
// (reaching what no reader's table would), the rich-text reader (the formatted model and the
// plain text), and the converter route's alignment of that text with a plain body.
// Any failure other than the converter's own error is a finding.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "converter/ConvertError.h"
#include "converter/RtfCore.h"
#include "converter/RtfReader.h"

namespace {

// Takes every destination: starred and skipped ones are read as text, raw or tag text by turns.
class Everything : public qm::rtf::Listener {
 public:
  std::size_t bytes = 0;
  void Text(std::string_view utf8) override { bytes += utf8.size(); }
  void Raw(std::string_view b) override { bytes += b.size(); }
  void Binary(std::string_view b) override { bytes += b.size(); }
  std::optional<qm::rtf::GroupUse> Destination(std::string_view word, std::optional<int>,
                                               bool) override {
    switch (word.size() % 3) {
      case 0:
        return qm::rtf::GroupUse{.reading = qm::rtf::Reading::kText, .mark = 1};
      case 1:
        return qm::rtf::GroupUse{.reading = qm::rtf::Reading::kRaw, .mark = 2};
      default:
        return qm::rtf::GroupUse{.reading = qm::rtf::Reading::kText, .document_code_page = true};
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view rtf(reinterpret_cast<const char*>(data), size);
  try {
    Everything listener;
    qm::rtf::Core core(rtf, listener);
    core.Run();
  } catch (const qm::ConvertError&) {
  }
  try {
    (void)qm::rtf::ReadRtf(rtf);
  } catch (const qm::ConvertError&) {
  }
  try {
    const std::string text = qm::rtf::RtfToText(rtf);
    // The same bytes as the plain body: text and plain agree in places and differ in others.
    (void)qm::rtf::BreakAsPlainText(text, rtf);
    (void)qm::rtf::BreakAsPlainText(rtf.substr(size / 2), rtf.substr(0, size / 2));
  } catch (const qm::ConvertError&) {
  }
  return 0;
}
