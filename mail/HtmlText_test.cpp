// The readable text of HTML bodies: markup dropped, entities decoded, blocks as line breaks.
#include "mail/HtmlText.h"

#include <gtest/gtest.h>

namespace qm::mail {
namespace {

struct HtmlCase {
  const char* name;
  const char* html;
  const char* text;
};

class HtmlToTextTest : public ::testing::TestWithParam<HtmlCase> {};

TEST_P(HtmlToTextTest, GivesTheReadableText) {
  // Compares the whole output exactly. Expected texts are UTF-8 written as hex escapes, and none
  // ends in a line break, even after a closing block such as </p> or </pre>.
  EXPECT_EQ(HtmlToText(GetParam().html), GetParam().text);
}

// Each case's name becomes its test's name through the lambda below, so names must be unique and
// use only letters, digits and underscores. The "BlankLinesAreLimited" case shows four <br> in a
// row giving one empty line, and empty <div> pairs adding none.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlToTextTest,
    ::testing::Values(
        HtmlCase{"Paragraphs", "<html><body><p>Hello <b>world</b></p><p>Next</p></body></html>",
                 "Hello world\n\nNext"},
        HtmlCase{"WordParagraphsAreLines",
                 "<p class=MsoNormal>Line 1<o:p></o:p></p>\r\n<p class=\"MsoNormal\">Line 2</p>"
                 "<p class=MsoNormal><o:p>&nbsp;</o:p></p><p class=MsoNormal>Line 4</p>",
                 "Line 1\nLine 2\n\xC2\xA0\nLine 4"},
        HtmlCase{"Breaks", "one<br>two<BR/>three<br />", "one\ntwo\nthree"},
        HtmlCase{"ScriptsStylesAndTitleDropped",
                 "<head><title>T</title><style>p { color: red }</style></head>"
                 "<script>if (a<b) alert('</p>')</script>Hi",
                 "Hi"},
        HtmlCase{"UnterminatedScriptDropsTheRest", "Shown<script>var x = '<b>';", "Shown"},
        HtmlCase{"Comments", "a<!-- <p>hidden</p> -->b<!-- never closed", "ab"},
        HtmlCase{"Entities",
                 "a &amp; b &lt;c&gt; &quot;q&quot; &#233;&#x263A; &euro;&#150; &bogus; &amp x",
                 "a & b <c> \"q\" \xC3\xA9\xE2\x98\xBA \xE2\x82\xAC\xE2\x80\x93 &bogus; & x"},
        HtmlCase{"BadNumericReferences", "&#0;&#xD800;&#99999999;&#;",
                 "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD&#;"},
        HtmlCase{"WhitespaceCollapses", "  a\n\t  b   <span> c </span>  ", "a b c"},
        HtmlCase{"LessThanAsText", "a < b and 1<2 <3", "a < b and 1<2 <3"},
        HtmlCase{"QuotedGreaterThanInAttribute", "<a title=\"a>b\" href=x>link</a> after",
                 "link after"},
        HtmlCase{"Lists", "<ul><li>one<li>two</ul>after",
                 "\xE2\x80\xA2 one\n\xE2\x80\xA2 two\nafter"},
        HtmlCase{"TableCells", "<table><tr><td>a</td><td> b </td></tr><tr><td>c</td></tr></table>",
                 "a\tb\nc"},
        HtmlCase{"Preformatted", "<pre>x  y\r\n z</pre>after", "x  y\n z\nafter"},
        HtmlCase{"BlankLinesAreLimited", "a<br><br><br><br>b<div></div><div></div>c", "a\n\nb\nc"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace qm::mail
