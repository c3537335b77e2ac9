// RTF writer: what it writes reads back to the same text and formats, whatever the characters.
#include "converter/RtfWriter.h"

#include <gtest/gtest.h>

#include "converter/RtfReader.h"

namespace qm::rtf {
namespace {

TEST(RtfWriter, RoundTripsTextAndFormats) {
  Document doc;
  const CharFormat header{.font = "Times New Roman", .half_points = 22};
  doc.Append("From: Ann <ann@example.com>\nSubject: {braces} \\ back\\slash\n\n", header);
  doc.Append("Bold ", CharFormat{.font = "", .bold = true});
  doc.Append("red italic", CharFormat{.font = "Courier New", .italic = true, .color = 0xC00000});
  doc.Append("\nÜmlaut, Кириллица, 日本語, emoji 🙃, tab\there", CharFormat{.font = "", .underline = true});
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
      if (expected.font.empty()) expected.font = std::string(kDefaultFontFamily);
      EXPECT_EQ(got.format, expected) << got.text;
    }
  }
}

TEST(RtfWriter, WritesOnlyAsciiWithFallbacks) {
  Document doc;
  doc.Append("é😀\x01", CharFormat{});
  const std::string rtf = WriteRtf(doc);
  for (char c : rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  EXPECT_NE(rtf.find("\\u233?"), std::string::npos);
  EXPECT_NE(rtf.find("\\u-10179?\\u-8704?"), std::string::npos);
  EXPECT_EQ(RtfToText(rtf), "é😀");  // the control character has no RTF form
}

TEST(RtfWriter, WritesAnEmptyDocument) { EXPECT_EQ(RtfToText(WriteRtf(Document{})), ""); }

}  // namespace
}  // namespace qm::rtf
