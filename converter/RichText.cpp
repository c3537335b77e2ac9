// Toolkit-free rich-text model shared by the RTF reader, the writer and the print layer.
#include "converter/RichText.h"

namespace qm::rtf {

// Concatenates the runs in order; tabs and U+2028 line breaks stay in the text, and a paragraph
// with no runs gives "".
std::string Paragraph::Text() const {
  std::string out;
  for (const Run& r : runs)
    out += r.text;
  return out;
}

// Each U+2028 inside a paragraph also becomes '\n'. For example, paragraphs "a" U+2028 "b" and "c"
// give "a\nb\nc", with no trailing newline.
std::string Document::PlainText() const {
  std::string out;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    if (i != 0) out += '\n';
    const std::string t = paragraphs[i].Text();
    for (std::size_t pos = 0;;) {
      const std::size_t brk = t.find(kLineBreak, pos);
      out.append(t, pos, brk == std::string::npos ? std::string::npos : brk - pos);
      if (brk == std::string::npos) break;
      out += '\n';
      pos = brk + kLineBreak.size();
    }
  }
  return out;
}

// Each '\n' ends the current paragraph and opens a new one, so a trailing "\n" leaves an empty
// last paragraph. Empty pieces add no run, and a new run is made only when the format differs from
// the last run's.
void Document::Append(std::string_view text, const CharFormat& format) {
  if (paragraphs.empty()) paragraphs.emplace_back();
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view piece = text.substr(0, nl);
    if (!piece.empty()) {
      auto& runs = paragraphs.back().runs;
      if (!runs.empty() && runs.back().format == format) {
        runs.back().text += piece;
      } else {
        runs.push_back(Run{std::string(piece), format});
      }
    }
    if (nl == std::string_view::npos) break;
    paragraphs.emplace_back();
    text.remove_prefix(nl + 1);
  }
}

}  // namespace qm::rtf
