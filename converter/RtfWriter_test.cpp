// RTF writer: what it writes reads back to the same text and formats, whatever the characters.
#include "converter/RtfWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "converter/RtfReader.h"

namespace qm::rtf {
namespace {

// Braces, backslashes, a tab, kLineBreak, a blank paragraph and characters above U+FFFF all go
// through the writer's escapes. The text and every run's format must read back unchanged,
// paragraph by paragraph.
TEST(RtfWriter, RoundTripsTextAndFormats) {
  Document doc;
  const CharFormat header{.font = "Times New Roman", .half_points = 22};
  doc.Append("From: Ann <ann@example.com>\nSubject: {braces} \\ back\\slash\n\n", header);
  doc.Append("Bold ", CharFormat{.font = "", .bold = true});
  doc.Append("red italic", CharFormat{.font = "Courier New", .italic = true, .color = 0xC00000});
  doc.Append("\nÜmlaut, Кириллица, 日本語, emoji 🙃, tab\there",
             CharFormat{.font = "", .underline = true});
  doc.Append(std::string(kLineBreak) + "after a line break", CharFormat{});

  const Document back = ReadRtf(WriteRtf(doc));
  EXPECT_EQ(back.PlainText(), doc.PlainText());
  ASSERT_EQ(back.paragraphs.size(), doc.paragraphs.size());
  for (std::size_t p = 0; p < doc.paragraphs.size(); ++p) {
    ASSERT_EQ(back.paragraphs[p].runs.size(), doc.paragraphs[p].runs.size()) << p;
    for (std::size_t r = 0; r < doc.paragraphs[p].runs.size(); ++r) {
      const rtf::Run& want = doc.paragraphs[p].runs[r];
      const rtf::Run& got = back.paragraphs[p].runs[r];
      EXPECT_EQ(got.text, want.text);
      CharFormat expected = want.format;
      // A run written with font "" reads back naming kDefaultFontFamily, the family the writer
      // puts in the font table for it.
      if (expected.font.empty()) expected.font = std::string(kDefaultFontFamily);
      EXPECT_EQ(got.format, expected) << got.text;
    }
  }
}

TEST(RtfWriter, WritesOnlyAsciiWithFallbacks) {
  Document doc;
  doc.Append("é😀\x01", CharFormat{});
  const std::string rtf = WriteRtf(doc);
  for (char c : rtf)
    EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  EXPECT_NE(rtf.find("\\u233?"), std::string::npos);
  EXPECT_NE(rtf.find("\\u-10179?\\u-8704?"), std::string::npos);
  EXPECT_EQ(RtfToText(rtf), "é😀");  // the control character has no RTF form
}

TEST(RtfWriter, WritesAnEmptyDocument) {
  // Even with no paragraphs, the output is a whole RTF document that reads back as no text.
  EXPECT_EQ(RtfToText(WriteRtf(Document{})), "");
}

// The streaming writer must give exactly WriteRtf's bytes, also where it cuts long text into
// pieces: characters of several bytes and invalid bytes at every offset around a cut.
TEST(RtfWriter, StreamingGivesTheSameBytes) {
  const CharFormat header{.font = "Times New Roman", .half_points = 22};
  const CharFormat body{};
  const CharFormat bold{.font = "", .bold = true, .color = 0x203040};
  std::string long_text;
  // About 100,000 bytes, so the writer must hand out many pieces. The extras put invalid UTF-8,
  // paragraph breaks and line breaks at irregular places.
  for (int i = 0; long_text.size() < 100'000; ++i) {
    long_text += "word {x} \\ é€😀\t";
    if (i % 97 == 0) long_text += "\xE2\x82";  // a character cut short
    if (i % 89 == 0) long_text += "\x80\xBF\xFF";
    if (i % 1000 == 0) long_text += '\n';
    if (i % 7 == 0) long_text += std::string(kLineBreak);
  }
  // Covers a format used for two appends in a row, a long run that the same format then extends, a
  // paragraph break at the end of a run, an empty text, and a last paragraph with no break.
  const std::vector<std::pair<std::string, CharFormat>> appends = {
      {"From: Ann\nTo: Bob\nSubject: x\nDate: y", header},
      {"\n\n", header},
      {long_text, body},
      {" same format goes on", body},
      {"bold, then a paragraph\n", bold},
      {"\n", body},
      {"", body},
      {"last", body},
  };
  for (std::size_t shift = 0; shift < 24; ++shift) {  // a whole period of the pattern
    Document doc;
    std::string streamed;
    std::size_t largest_piece = 0;
    // The formats are listed in the order the appends first use them, which the writer needs in
    // order to write the same font and colour tables as WriteRtf.
    RtfStreamWriter writer(std::vector<CharFormat>{header, body, bold},
                           [&](std::string_view piece) {
                             streamed += piece;
                             largest_piece = std::max(largest_piece, piece.size());
                           });
    for (const auto& [text, format] : appends) {
      // Only long_text is over 1000 bytes, so it alone is shifted. This moves every multi-byte and
      // invalid sequence against the writer's cut points.
      const std::string shifted = text.size() > 1000 ? text.substr(shift) : text;
      doc.Append(shifted, format);
      writer.Append(shifted, format);
    }
    writer.Finish();
    EXPECT_EQ(streamed, WriteRtf(doc)) << shift;
    EXPECT_LT(largest_piece, 256u * 1024) << "the writer held the whole text";
  }

  std::string empty;
  RtfStreamWriter writer(std::vector<CharFormat>{},
                         [&](std::string_view piece) { empty += piece; });
  // A writer with no formats and no appends, finished at once, must match WriteRtf of an empty
  // Document.
  writer.Finish();
  EXPECT_EQ(empty, WriteRtf(Document{}));
}

}  // namespace
}  // namespace qm::rtf
