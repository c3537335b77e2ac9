// RTF writer: the rich-text model as an RTF document that any RTF reader reads back, with
// text outside ASCII written as Unicode escapes.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "converter/RichText.h"

namespace qm::rtf {

// The family written for runs whose font is "" (the document default).
inline constexpr std::string_view kDefaultFontFamily = "Arial";

std::string WriteRtf(const Document& doc);

// Writes a document as it is appended, handing the RTF out in pieces of bounded size, so that
// a long text is never held a second time as RTF. Appending the same calls to a Document and
// writing it with WriteRtf gives the same bytes, provided `formats` lists the formats in the
// order the document first uses them (the font and colour tables come first in the file) and
// each text ends with a whole character.
class RtfStreamWriter {
 public:
  using Sink = std::function<void(std::string_view)>;
  RtfStreamWriter(std::span<const CharFormat> formats, Sink sink);

  // As Document::Append: "\n" in the text starts a new paragraph.
  void Append(std::string_view text, const CharFormat& format);
  // Ends the document and hands out the rest; nothing may be appended afterwards.
  void Finish();

 private:
  void Emit();

  Sink sink_;
  std::vector<std::string> fonts_;
  std::vector<std::uint32_t> colors_;
  std::string buffer_;
  bool in_run_ = false;  // the current paragraph has a run that more text in its format extends
  CharFormat run_format_;
};

}  // namespace qm::rtf
