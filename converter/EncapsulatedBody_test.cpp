// De-encapsulation of HTML and plain text from RTF: what our writer encapsulates comes back
// byte for byte, the rules of the format on hand-written RTF, the header check, hostile input.
#include "converter/EncapsulatedBody.h"

#include <gtest/gtest.h>

#include <string>

#include "converter/ConvertError.h"
#include "converter/RtfReader.h"
#include "msgwriter/HtmlEncapsulator.h"

namespace qm::rtf {
namespace {

// Round-trips every case through the project's own writer: each HTML string is encapsulated by
// testing::EncapsulateHtml, the header must report kHtml, and DeencapsulateHtml must return the
// exact input bytes, including mixed CR, LF and CR LF line ends, control characters and unclosed
// markup.
TEST(EncapsulatedBody, OurEncapsulatedHtmlComesBackExactly) {
  // Each case has a name for the failure message and the HTML, held in a std::string so it can
  // carry embedded bytes such as the explicit length of 8 in the control-character case.
  const struct {
    const char* name;
    std::string html;
  } cases[] = {
      {"document",
       "<!DOCTYPE html>\r\n<html><head><meta charset=\"windows-1252\"><title>T</title></head>"
       "<body><p class=MsoNormal>Hello <b>World</b></p></body></html>"},
      {"non-ASCII in text and tags",
       "<p title=\"caf\xC3\xA9\">Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC 5, \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, "
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E, \xF0\x9F\x99\x82 \xC5\x92\xE2\x84\xA2</p>"},
      {"braces and backslashes",
       "<style>p.x {font-family:\"A\\B\"}</style><p>{a} \\b\\ {\\rtf1 \\par}</p>"},
      {"line ends of every kind",
       "<p>one\r\ntwo\nthree\rfour</p>\r\n<!-- a\r\ncomment\n-->\r\n\r\n<div\r\nclass=x>y</div>"},
      {"tabs and blanks", "<pre>\tcol1\t\tcol2   end</pre>\t<p>  two  spaces\t</p>"},
      {"character references", "<p>a&nbsp;b &lt;tag&gt; &amp;amp; &#8364; &#x20AC; &copy; & ;</p>"},
      {"script and style content",
       "<script>if (a < b && c > d) { x = \"</p>\"; }</script><style>\r\n<!--\r\nb {}\r\n-->\r\n"
       "</style>"},
      {"digits after tags and words", "<p>2024</p>\t12<br>3"},
      {"text that only looks like markup", "a < b, c<3 and x> y; <> <1>"},
      {"quoted greater-than in an attribute", "<a href=\"x?a>b\" title='c>d'>link</a>"},
      {"unclosed markup at the end", "<p>text<!-- never closed <b"},
      {"control characters", std::string("a\x01"
                                         "b\x1F"
                                         "c\x7F"
                                         "d",
                                         8)},
      {"text only", "Just text, no tags."},
      {"empty", ""},
  };
  // The try block turns an exception from one case into a test failure, so the remaining cases
  // still run and report.
  for (const auto& c : cases) {
    const std::string rtf = testing::EncapsulateHtml(c.html);
    EXPECT_EQ(FindEncapsulation(rtf), Encapsulation::kHtml) << c.name;
    try {
      // On a mismatch the generated RTF is printed after the name, which shows how the writer laid
      // out the failing input.
      EXPECT_EQ(DeencapsulateHtml(rtf), c.html) << c.name << "\n" << rtf;
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
    }
  }
}

// An RTF reader that ignores the encapsulation sees the text, not the markup.
TEST(EncapsulatedBody, OurEncapsulationRendersAsItsText) {
  // The same writer output is read by the plain RTF-to-text reader, which must see only what the
  // HTML renders as: &amp; becomes &, and both the </p> line end and <br> become newlines.
  const std::string rtf = testing::EncapsulateHtml(
      "<html><head><style>p {color:red}</style></head><body><p>Hello <b>World</b> &amp; "
      "you</p>\r\n<p>Line<br>break</p></body></html>");
  EXPECT_EQ(RtfToText(rtf), "Hello World & you\n Line\nbreak\n");
}

// Hand-written RTF for single rules. For example, in the second case \htmlrtf suppresses, the
// group turns it off so "in" is kept, and closing the group restores suppression, so "out" is
// dropped until \htmlrtf0 lets "after" through.
TEST(EncapsulatedBody, FollowsTheRulesOfTheFormat) {
  // Each case pairs hand-written RTF with the HTML that DeencapsulateHtml must return.
  const struct {
    const char* name;
    std::string rtf;
    std::string html;
  } cases[] = {
      {"suppression is a group property",
       "{\\rtf1\\ansi\\fromhtml1 {\\*\\htmltag64}{\\*\\htmltag <p>}{\\htmlrtf \\f1 \\htmlrtf0 A "
       "{\\*\\htmltag <b>}{\\htmlrtf \\b \\htmlrtf0 B{\\*\\htmltag </b>}} \\htmlrtf\\par\\htmlrtf0}"
       "\\htmlrtf \\par \\htmlrtf0 {\\*\\htmltag </p>}}",
       "<p>A <b>B</b> </p>"},
      {"a group opened while suppressed, with \\htmlrtf0 inside",
       "{\\rtf1\\fromhtml1 \\htmlrtf {\\htmlrtf0 in}out\\htmlrtf0 after}", "inafter"},
      {"tag parameters and the word's delimiter",
       "{\\rtf1\\fromhtml1 {\\*\\htmltag148 <FONT face=\"symbol\">}{\\*\\htmltag 5}}",
       "<FONT face=\"symbol\">5"},
      {"rewritten tags are left out",
       "{\\rtf1\\fromhtml1 {\\*\\mhtmltag84 <img src=\"{\\htmlbase ATT-0-a.png}\">}"
       "{\\*\\htmltag84 <img src=\"cid:a.png@x\">}\\htmlrtf \\objattph  \\htmlrtf0 }",
       "<img src=\"cid:a.png@x\">"},
      {"\\line and \\par outside \\htmlrtf are line ends of the text (a <pre> block's lines)",
       "{\\rtf1\\fromhtml1 {\\*\\htmltag128 <pre>}\\htmlrtf {\\htmlrtf0 one\\line\r\n two\\line\r\n"
       "\\htmlrtf \\line\\htmlrtf0 three\\par four\\htmlrtf \\par\\htmlrtf0 }{\\*\\htmltag136 "
       "</pre>}}",
       "<pre>one\r\n two\r\nthree\r\nfour</pre>"},
      {"\\par, \\tab and escapes inside a tag",
       "{\\rtf1\\fromhtml1 {\\*\\htmltag <style>\\par p \\{x:\\\\y\\}\\tab\\par </style>}}",
       "<style>\r\np {x:\\y}\t\r\n</style>"},
      {"special characters",
       "{\\rtf1\\fromhtml1 {\\*\\htmltag \\lquote\\rquote\\ldblquote\\rdblquote\\bullet\\endash"
       "\\emdash\\~\\_\\-}\\lquote x\\rquote}",
       "\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u00A0\u2011\u00AD\u2018x\u2019"},
      {"tags read in the document code page, text in the font's",
       "{\\rtf1\\ansi\\ansicpg1251\\fromhtml1 {\\fonttbl{\\f0 Arial;}{\\f1\\fcharset0 Arial;}}"
       "{\\*\\htmltag <p title=\"\\'cf\\'f0\">}\\'cf{\\f1 \\'e9}}",
       "<p title=\"Пр\">Пé"},
      {"double-byte characters over two escapes",
       "{\\rtf1\\ansi\\ansicpg932\\fromhtml1 {\\*\\htmltag <p>}\\'93\\'fa\\'96\\'7b"
       "{\\*\\htmltag \\'8c\\'ea}}",
       "<p>日本語"},
      {"unicode escapes with their fallbacks",
       "{\\rtf1\\fromhtml1 \\uc1\\u8364?{\\*\\htmltag \\u-10179?\\u-8637?}{\\uc2\\u233 xy}"
       "\\uc0\\u233 z}",
       "€🙃ééz"},
      {"header destinations and skipped groups carry nothing",
       "{\\rtf1\\ansi\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
       "{\\colortbl\\red0\\green0\\blue0;}{\\*\\generator Riched20;}{\\info{\\title t}}"
       "{\\*\\htmltag64}\\uc1\\pard\\plain\\deftab360 \\f0\\fs24 {\\*\\htmltag <html>}"
       "{\\pntext\\'b7\\tab}{\\*\\unknown x}{\\pict\\pngblip 89504e47}}",
       "<html>"},
      {"text after the document is ignored", "{\\rtf1\\fromhtml1 {\\*\\htmltag <p>}}<b>", "<p>"},
      {"a document cut short keeps what it had", "{\\rtf1\\fromhtml1 {\\*\\htmltag <p>}x{\\*\\htm",
       "<p>x"},
      {"binary data is skipped", "{\\rtf1\\fromhtml1 {\\*\\htmltag <p>}{\\pict\\bin3 }}{}x}",
       "<p>x"},
  };
  // Only DeencapsulateHtml is called here; none of these inputs is checked with FindEncapsulation.
  for (const auto& c : cases) {
    try {
      EXPECT_EQ(DeencapsulateHtml(c.rtf), c.html) << c.name;
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
    }
  }
}

// The header check finds \fromhtml1 or \fromtext past other header words and groups such as the
// font and color tables. It does not find it after body text, inside a destination such as
// \*\generator, after a long run of control words, or as \fromhtml0.
TEST(EncapsulatedBody, FindsTheEncapsulationInTheHeader) {
  // Each case pairs a header with the encapsulation FindEncapsulation must report.
  const struct {
    std::string rtf;
    Encapsulation expected;
  } cases[] = {
      {"{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\fbidis \\deff0{\\fonttbl{\\f0 A;}}}",
       Encapsulation::kHtml},
      {"{\\rtf1\\ansi\\fbidis\\ansicpg1252\\deff0\\deftab720\\fromtext{\\fonttbl}}",
       Encapsulation::kText},
      {"{\\rtf1\\ansi{\\fonttbl{\\f0 A;}{\\f1 B;}}{\\colortbl;}\\fromhtml1 x}",
       Encapsulation::kHtml},
      {"{\\rtf1\\ansi\\deff0 Some text \\fromhtml1 later}", Encapsulation::kNone},
      {"{\\rtf1\\ansi{\\*\\generator \\fromhtml1}x}", Encapsulation::kNone},
      {"{\\rtf1\\a\\b\\c\\d\\e\\f\\g\\h\\i\\j\\k\\fromhtml1}", Encapsulation::kNone},
      {"{\\rtf1\\fromhtml0 }", Encapsulation::kNone},
      {"{\\rtf1\\ansi\\deff0 plain}", Encapsulation::kNone},
      {"not rtf \\fromhtml1", Encapsulation::kNone},
      {"", Encapsulation::kNone},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindEncapsulation(c.rtf), c.expected) << c.rtf;
}

// Plain text with CR LF, a tab, braces, a backslash and non-ASCII bytes must come back unchanged
// through testing::EncapsulateText.
TEST(EncapsulatedBody, PlainTextComesBack) {
  const std::string text =
      "Dear Bo,\r\n\r\n\tindented \xE2\x82\xAC 5 \xD0\x9F\xD1\x80\xD0\xB8 {braces} \\ back\r\n"
      "see https://example.com/a?b=1&c=2 or <ada@example.com>";
  const std::string rtf = testing::EncapsulateText(text);
  EXPECT_EQ(FindEncapsulation(rtf), Encapsulation::kText);
  // The second input puts the text in a group of its own after a bookmark; \line there becomes CR
  // LF, giving "Test\r\ntwo".
  EXPECT_EQ(DeencapsulateText(rtf), text);
  // As another writer lays it out: a bookmark, the text in a group of its own.
  EXPECT_EQ(DeencapsulateText(
                "{\\rtf1\\ansi\\fbidis\\ansicpg1252\\deff0\\deftab720\\fromtext{\\fonttbl"
                "{\\f0\\fswiss\\fcharset0 Times New Roman;}}\r\n{\\colortbl;\\red192\\green192"
                "\\blue192;}\r\n\\viewkind5\\viewscale100\r\n{\\*\\bkmkstart BM_BEGIN}\\pard\\ql"
                "\\plain\\fs20\\f0{Test}\\line two}"),
            "Test\r\ntwo");
}

// Nesting 100000 groups deep must throw ConvertError from both functions rather than exhaust the
// stack, and so must input that does not start as RTF.
TEST(EncapsulatedBody, HostileInputEndsInAFailureNotACrash) {
  std::string deep = "{\\rtf1\\fromhtml1 ";
  deep.append(100000, '{');
  deep += "{\\*\\htmltag <p>}";
  deep.append(100000, '}');
  EXPECT_THROW(DeencapsulateHtml(deep), ConvertError);
  EXPECT_THROW(DeencapsulateText(deep), ConvertError);
  EXPECT_THROW(DeencapsulateHtml("<html>not rtf</html>"), ConvertError);
  // A font table that another one, opened inside it and closed, has replaced.
  EXPECT_EQ(DeencapsulateHtml("{\\rtf1\\fromhtml1 {\\fonttbl{\\f0 A;}{\\*\\htmltag{\\fonttbl"
                              "{\\f1 B;}}}{\\f2 C\\}\\{;}}{\\*\\htmltag <p>}}"),
            "<p>");
  // The outer \rtf1 group is depth 1, the kMaxGroupDepth - 2 braces reach kMaxGroupDepth - 1, and
  // the htmltag group reaches exactly kMaxGroupDepth, the deepest that must still succeed.
  std::string fine = "{\\rtf1\\fromhtml1 ";
  fine.append(kMaxGroupDepth - 2, '{');
  fine += "{\\*\\htmltag <p>}";
  fine.append(kMaxGroupDepth - 2, '}');
  // The extra "}" closes the outer \rtf1 group, so the document is complete.
  EXPECT_EQ(DeencapsulateHtml(fine + "}"), "<p>");
}

}  // namespace
}  // namespace qm::rtf
