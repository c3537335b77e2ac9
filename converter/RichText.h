// Toolkit-free rich-text model: paragraphs of runs with their character format. The RTF
// reader fills it, the RTF writer and the print layer consume it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::rtf {

inline constexpr std::string_view kLineBreak = "\u2028";

struct CharFormat {
  std::string font;  // family name, "" = default
  int half_points = 24;
  bool bold = false, italic = false, underline = false;
  std::uint32_t color = 0x000000;  // 0xRRGGBB
  bool operator==(const CharFormat&) const = default;
};

struct Run {
  std::string text;  // UTF-8; "\t" is a tab, U+2028 a line break inside the paragraph
  CharFormat format;
};

struct Paragraph {
  std::vector<Run> runs;
  std::string Text() const;
};

struct Document {
  std::vector<Paragraph> paragraphs;
  std::string PlainText() const;  // paragraphs joined with "\n" (line breaks too)
  // Appends text in a format, merging with the last run when the format is the same;
  // "\n" in the text starts a new paragraph.
  void Append(std::string_view text, const CharFormat& format);
};

}  // namespace qm::rtf
