// Native RTF documents for fixtures, written the way word processors write them: paragraphs,
// tables with cell widths and borders, bullet and numbered lists (list table or the older
// paragraph numbering), hyperlink fields and pictures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::testing {

// A 2x1 PNG picture (a red and a blue pixel).
const std::vector<std::uint8_t>& TinyPng();

// UTF-8 text as RTF text: \ { } escaped, tab as \tab, other control characters and
// characters of Windows-1252 as \'hh, anything else as \uN with a '?' fallback.
void AppendRtfText(std::string& out, std::string_view text);

class RtfBuilder {
 public:
  // A paragraph; props are RTF paragraph or character words written before the text
  // ("\\qc\\b", say).
  RtfBuilder& Paragraph(std::string_view text, std::string_view props = "");
  // One row per entry; widths in twips, one per column.
  RtfBuilder& Table(const std::vector<std::vector<std::string>>& rows,
                    const std::vector<int>& widths, bool borders = true);
  // Lists through the list table (\ls, with \listtext as Word writes it).
  RtfBuilder& BulletList(const std::vector<std::string>& items);
  RtfBuilder& NumberedList(const std::vector<std::string>& items, int start = 1);
  // Lists through the older paragraph numbering (\pntext and \*\pn, as rich edit controls
  // write them).
  RtfBuilder& OldBulletList(const std::vector<std::string>& items);
  // A hyperlink field in a paragraph of its own.
  RtfBuilder& Link(std::string_view target, std::string_view text);
  // A picture in a paragraph of its own: kind is the RTF word ("pngblip", "jpegblip",
  // "emfblip"...), goal sizes in twips, the bytes written as hex or with \bin.
  RtfBuilder& Picture(const std::vector<std::uint8_t>& bytes, std::string_view kind, int goal_width,
                      int goal_height, int scale = 100, bool binary = false);
  // RTF written as given.
  RtfBuilder& Raw(std::string_view rtf);

  std::string Build() const;

 private:
  std::string body_;
  bool lists_ = false;
};

}  // namespace qm::testing
