// RTF reader: visible text (destinations skipped), code pages of the document and its fonts,
// Unicode escapes, encapsulated HTML, character formats, and hostile nesting.
#include "converter/RtfReader.h"

#include <gtest/gtest.h>

#include <string>

#include "converter/ConvertError.h"

namespace qm::rtf {
namespace {

// Each case gives a name for failure messages, an RTF input and the exact text expected from it.
// Every case is read twice: once by the text-only reading and once through the model's plain text.
// The two paths must give the same string, which is the rule that RtfToText depends on.
TEST(RtfReader, GivesTheVisibleText) {
  const struct {
    const char* name;
    std::string rtf;
    std::string text;
  } cases[] = {
      {"paragraphs and breaks", "{\\rtf1 one\\par two\\line three\\tab four}",
       "one\ntwo\nthree\tfour"},
      {"control word delimiter", "{\\rtf1\\b bold\\b0  plain}", "bold plain"},
      {"escaped characters", "{\\rtf1 a\\\\b\\{c\\}d}", "a\\b{c}d"},
      {"special characters",
       "{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote\\~x\\_y}",
       "\u2014\u2013\u2022\u2018\u2019\u201C\u201D\u00A0x\u2011y"},
      {"line ends in the source are not text", "{\\rtf1 ab\r\ncd\n}", "abcd"},
      {"destinations are skipped",
       "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}{\\stylesheet{\\s0 "
       "Normal;}}"
       "{\\info{\\title T}{\\author A}}{\\*\\generator Writer;}{\\header H}visible{\\*\\unknown x}"
       "{\\pict\\wmetafile8 0102}}",
       "visible"},
      {"binary data is skipped", "{\\rtf1{\\pict\\bin4 }{\\}}after}", "after"},
      {"fields show their result",
       "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link}}}", "link"},
      {"ansi code page", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'80}", "café €"},
      {"document code page 1251", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}",
       "Привет"},
      {"font charset wins over the document",
       "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Arial Cyr;}}"
       "\\f1 \\'c4\\'e0 {\\f0 \\'c4}\\'c4}",
       "Да ÄД"},
      {"double-byte over two escapes", "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\'93\\'fa\\'96\\'7b}",
       "あ日本"},
      {"double-byte font charset",
       "{\\rtf1{\\fonttbl{\\f1\\fcharset134 SimSun;}}\\f1 \\'d6\\'d0\\'ce\\'c4}", "中文"},
      {"raw 8-bit bytes in the document code page", "{\\rtf1\\ansicpg1251 \xcf\xf0\xe8}", "При"},
      {"unicode with fallback", "{\\rtf1 \\u8364\\'80 and \\u-10179?\\u-8637?}", "€ and 🙃"},
      {"uc0 has no fallback", "{\\rtf1\\uc0 \\u233 x}", "éx"},
      {"uc2 skips two", "{\\rtf1\\uc2 \\u233 ab c}", "é c"},
      {"uc is per group", "{\\rtf1{\\uc2 \\u233 ab}\\u233 cd}",
       "éé"
       "d"},
      {"fallback stops at a group end", "{\\rtf1\\uc3 {\\u233 a}bc}", "ébc"},
      {"encapsulated html",
       "{\\rtf1\\ansi\\fromhtml1 {\\*\\htmltag19 <html>}{\\*\\htmltag34 <p>}\\htmlrtf {\\htmlrtf0 "
       "Hello {\\*\\htmltag84 &nbsp;}\\htmlrtf \\'a0\\htmlrtf0 World\\par}{\\*\\htmltag72 </p>}}",
       "Hello \u00A0World\n"},
      {"a nested table once: its fallback for readers without nested tables left out",
       "{\\rtf1\\pard\\intbl A\\cell\\pard\\intbl\\itap2 B\\nestcell C\\nestcell"
       "{\\*\\nesttableprops\\trowd\\cellx1\\cellx2\\nestrow}{\\nonesttables B\\tab C\\par}"
       "\\pard\\intbl\\itap1 D\\cell\\row}",
       "A\tB\tC\t\nD\t\n"},
      {"list text is shown", "{\\rtf1{\\listtext\\f3 \\'b7\\tab}item}", "·\titem"},
      {"text after the last brace is ignored", "{\\rtf1 in}out", "in"},
      {"missing closing braces keep the text", "{\\rtf1 open {\\b bold", "open bold"},
      {"line breaks as escapes and words, across formats", "{\\rtf1 a\\u8232?b{\\b c\\line d}}",
       "a\nbc\nd"},
      {"a long number does not overflow", "{\\rtf1\\fs99999999999999999 x\\u99999999999 y}",
       "x\uFFFF"},  // the y is \u's fallback
  };
  for (const auto& c : cases) {
    try {
      // RtfToText fills a string without building a model, and then turns each kLineBreak into a
      // plain new line.
      EXPECT_EQ(RtfToText(c.rtf), c.text) << c.name;
      // The model path builds runs and paragraphs and then flattens them, so any difference in how
      // the two paths place breaks or tabs shows up here.
      EXPECT_EQ(ReadRtf(c.rtf).PlainText(), c.text) << c.name;
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
    }
  }
}

// Each case gives the RTF's text with no breaks between paragraphs, the message's plain text with
// CRLF line ends, and the expected result. For the first case, 'e' is followed directly by 'T' in
// the text, while the plain text has a line end between them, so one '\n' is added. The double
// CRLF before "Blue" still adds only one '\n', because a line end is tracked as a flag until the
// next matched character. A blank or tab in the text at that place means nothing is added.
TEST(RtfReader, BreaksWherePlainTextHasAParagraphTheTextRunsTogether) {
  const struct {
    const char* name;
    std::string text, plain, broken;
  } cases[] = {
      {"paragraphs run together", "OnlineThis line.Blue", "Online\r\nThis line.\r\n\r\nBlue",
       "Online\nThis line.\nBlue"},
      {"what plain adds (link targets, rules) is passed over",
       "Copy.View EULA OnlineThis line is in bold.",
       "Copy.\r\n<http://example.com/eula.aspx>\r\nView EULA Online\r\n_____\r\n"
       "This line is in bold.",
       "Copy.\nView EULA Online\nThis line is in bold."},
      {"what the text adds is kept as it is", "A table\tcell<x>One line",
       "A table cell\r\nOne line", "A table\tcell<x>One line"},
      {"a blank between the two is enough", "wrapped words\tin cells",
       "wrapped\r\nwords in\r\ncells", "wrapped words\tin cells"},
      {"characters of any script", "Grüße aus KölnBis bald", "Grüße aus Köln\r\nBis bald",
       "Grüße aus Köln\nBis bald"},
      {"no plain text", "OneTwo", "", "OneTwo"},
      {"plain text of another message", "OneTwo", "Something else\r\nentirely", "OneTwo"},
  };
  // With empty plain text, or with plain text that never agrees with the text, the loop stops
  // early and the rest of the text is copied unchanged.
  for (const auto& c : cases)
    EXPECT_EQ(BreakAsPlainText(c.text, c.plain), c.broken) << c.name;
}

// The input sets a different format in each group, so each run's format can be checked on its own.
// Groups revert at their closing brace. \par splits the text into two paragraphs, and "blue" and "
// reset" fall in the second one.
TEST(RtfReader, KeepsTheCharacterFormat) {
  const Document doc = ReadRtf(
      "{\\rtf1\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss\\fcharset0 Arial;}}"
      "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
      "plain {\\b bold} {\\i\\fs32 big italic} {\\ul under\\ulnone  not} {\\f1\\cf1 red arial}"
      "{\\uldb dbl}\\par\\cf2 blue\\plain  reset}");
  // Only \par ends a paragraph here, so there are exactly two paragraphs.
  ASSERT_EQ(doc.paragraphs.size(), 2u);
  const auto& runs = doc.paragraphs[0].runs;
  // Looks up a run by its exact text, first in the first paragraph and then in the second.
  auto find = [&](std::string_view text) -> const CharFormat& {
    for (const rtf::Run& r : runs)
      if (r.text == text) return r.format;
    for (const rtf::Run& r : doc.paragraphs[1].runs)
      if (r.text == text) return r.format;
    // The placeholder is static, so the reference returned outlives the call, and its font
    // "(missing)" makes the comparison that follows fail as well.
    static const CharFormat none{.font = "(missing)"};
    ADD_FAILURE() << "no run " << text;
    return none;
  };
  // With no \f in effect, the expected font is the one \deff0 names.
  EXPECT_EQ(find("plain "), (CharFormat{.font = "Times New Roman"}));
  EXPECT_EQ(find("bold"), (CharFormat{.font = "Times New Roman", .bold = true}));
  EXPECT_EQ(find("big italic"),
            (CharFormat{.font = "Times New Roman", .half_points = 32, .italic = true}));
  EXPECT_EQ(find("under"), (CharFormat{.font = "Times New Roman", .underline = true}));
  EXPECT_EQ(find(" not "), (CharFormat{.font = "Times New Roman"}));
  // \cf1 picks the first real colour table entry (255, 0, 0), so the colour is 0xFF0000. \f1
  // switches the font to Arial for this group only.
  EXPECT_EQ(find("red arial"), (CharFormat{.font = "Arial", .color = 0xFF0000}));
  EXPECT_EQ(find("dbl"), (CharFormat{.font = "Times New Roman", .underline = true}));
  EXPECT_EQ(find("blue"), (CharFormat{.font = "Times New Roman", .color = 0x0000FF}));
  // \plain drops bold, colour, size and underline, and the expected font stays the document's
  // default.
  EXPECT_EQ(find(" reset"), (CharFormat{.font = "Times New Roman"}));
}

// The font name is written as escaped bytes. It must be decoded with the code page of that font's
// own \fcharset, not the document's code page.
TEST(RtfReader, DecodesFontNamesInTheirCharset) {
  const Document doc = ReadRtf(
      "{\\rtf1{\\fonttbl{\\f0\\fcharset128 \\'82\\'6c\\'82\\'72 "
      "\\'83\\'53\\'83\\'56\\'83\\'62\\'83\\'4e;}}"
      "\\f0 x}");
  ASSERT_EQ(doc.paragraphs.size(), 1u);
  EXPECT_EQ(doc.paragraphs[0].runs.at(0).format.font, "ＭＳ ゴシック");
}

// Each of these inputs must throw ConvertError rather than produce an empty document: empty input,
// a lone line end, plain text, a brace that is not first, and a cut-off header.
TEST(RtfReader, RefusesWhatIsNotRtf) {
  for (std::string_view text : {"", "\r\n", "plain text", " {\\rtf1 x}", "{\\rt"})
    EXPECT_THROW(ReadRtf(text), ConvertError) << text;
}

// A million nested groups must end in the nesting error, not in stack exhaustion.
TEST(RtfReader, DeepNestingEndsInAFailureNotACrash) {
  std::string deep = "{\\rtf1 ";
  deep.append(1000000, '{');
  deep += "x";
  deep.append(1000000, '}');
  deep += "}";
  try {
    ReadRtf(deep);
    ADD_FAILURE() << "no failure";
  } catch (const ConvertError& e) {
    // The message must name the cause ("too deeply"), so this case cannot be confused with other
    // conversion errors.
    EXPECT_NE(std::string(e.what()).find("too deeply"), std::string::npos);
  }
  // One outer group plus kMaxGroupDepth - 2 nested groups stays within the limit, so it must read
  // normally.
  std::string fine = "{\\rtf1 ";
  fine.append(kMaxGroupDepth - 2, '{');
  fine += "x";
  fine.append(kMaxGroupDepth - 2, '}');
  fine += "}";
  EXPECT_EQ(RtfToText(fine), "x");
}

// A fixed seed makes every run produce the same 2000 inputs. Each input is 200 characters taken
// from an alphabet of RTF syntax, hex digits, digits and two high bytes.
TEST(RtfReader, SurvivesArbitraryBytes) {
  std::uint32_t x = 99;
  const std::string alphabet = "{}\\'ufbiparcl0123456789-* ;\x80\xff";
  for (int round = 0; round < 2000; ++round) {
    std::string rtf = "{\\rtf1";
    for (int i = 0; i < 200; ++i) {
      // A linear congruential step that wraps modulo 2^32 through the unsigned type.
      x = x * 1664525u + 1013904223u;
      // Bits from 16 up are used because the low bits of such a generator repeat with short
      // periods.
      rtf += alphabet[(x >> 16) % alphabet.size()];
    }
    // Any result, but no crash, no exception other than ours, and the text-only reading
    // agrees with the model's.
    try {
      // Only ConvertError is caught, so any other exception type escapes and fails the test.
      const std::string text = ReadRtf(rtf).PlainText();
      EXPECT_EQ(RtfToText(rtf), text) << rtf;
    } catch (const ConvertError&) {
      // When the model path refuses an input, the text-only path must refuse it too.
      EXPECT_THROW(RtfToText(rtf), ConvertError) << rtf;
    }
  }
}

}  // namespace
}  // namespace qm::rtf
