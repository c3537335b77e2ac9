// Cutting a long body between its blocks: where the cuts fall, the wrappers opened again, and
// the markup that is not cut at all.
#include "mail/BodySlices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/Memo.h"

namespace qm::mail {
namespace {

// One parameterised case: a name that becomes the test's name, the input document, and the parts
// expected from it; an empty list stands for the input returned unchanged as the only part.
struct SliceCase {
  const char* name;
  std::string html;
  std::vector<std::string> slices;  // empty: the body comes back whole
};

class SliceBodyTest : public ::testing::TestWithParam<SliceCase> {};

// Every block is "long enough" (one byte per part): each place a cut may fall gets one.
TEST_P(SliceBodyTest, CutsOnlyBetweenBlocks) {
  const SliceCase& c = GetParam();
  // An empty `slices` means the body is not cut, so the one expected document is the input itself,
  // byte for byte.
  const std::vector<std::string> expected =
      c.slices.empty() ? std::vector<std::string>{c.html} : c.slices;
  // With `slice_bytes` of 1, every block is longer than a part, so a cut is expected at every
  // place where one may fall.
  EXPECT_EQ(SliceBody(c.html, 1), expected);
}

// The style sheet sits in the head, not the body, so it does not stop the cutting; the first case
// checks that each part carries this head.
const std::string kHead = "<!DOCTYPE html><html><head><style>p{margin:0}</style></head>";

// In the expected parts, each part that ends at a cut closes with "</body></html>", even when the
// input never wrote "</html>". The last part keeps the body's own ending as written, for example
// "</div></body>" in WrappersAreOpenedAgain.
INSTANTIATE_TEST_SUITE_P(
    Cases, SliceBodyTest,
    ::testing::Values(
        SliceCase{"BlocksAtTheTop",
                  kHead + "<body class=x><div>one</div><div>two</div>\n<p>three</p></body></html>",
                  {kHead + "<body class=x><div>one</div></body></html>",
                   kHead + "<body class=x><div>two</div></body></html>",
                   kHead + "<body class=x>\n<p>three</p></body></html>"}},
        SliceCase{"WrappersAreOpenedAgain",
                  "<body><div class=WordSection1><font face=Arial><p>a<o:p></o:p></p><p>b</p>"
                  "</font></div></body>",
                  {"<body><div class=WordSection1><font face=Arial><p>a<o:p></o:p></p></font>"
                   "</div></body></html>",
                   "<body><div class=WordSection1><font face=Arial><p>b</p></font></div></body>"}},
        SliceCase{"AParagraphLeftOpenEndsAtTheNextBlock",
                  "<body><p>a<div>b</div><div>c</div></body>",
                  {"<body><p>a<div>b</div></body></html>", "<body><div>c</div></body>"}},
        SliceCase{"TablesAndListsAreWhole",
                  "<body><table><tr><td>a<td><table><tr><td>b</table></table><ul><li>x<li>y</ul>"
                  "</body>",
                  {"<body><table><tr><td>a<td><table><tr><td>b</table></table></body></html>",
                   "<body><ul><li>x<li>y</ul></body>"}},
        SliceCase{"TagsInCommentsAndScriptsAreText",
                  "<body><!-- <div> --><div title='</div>'>a</div><script></div></script>"
                  "<div>b</div></body>",
                  {"<body><!-- <div> --><div title='</div>'>a</div></body></html>",
                   "<body><script></div></script><div>b</div></body>"}},
        SliceCase{
            "PreformattedTextBetweenItsLines",
            "<body><div><pre class=log>one\ntwo\n\nthree <b>bold\nline</b>\nfour</pre></div>"
            "</body>",
            {"<body><div><pre class=log>one\n</pre></div></body></html>",
             "<body><div><pre class=log>\ntwo\n</pre></div></body></html>",
             "<body><div><pre class=log>\n\nthree <b>bold\nline</b>\n</pre></div></body></html>",
             "<body><div><pre class=log>\nfour</pre></div></body>"}},
        SliceCase{
            "NoBlankLastPart",
            "<body><div>a</div><div>b</div>\n<!-- end -->\n</body>",
            {"<body><div>a</div></body></html>", "<body><div>b</div>\n<!-- end -->\n</body>"}},
        SliceCase{
            "MisnestedMarkupIsNotCutAfterIt",
            "<body><div>a</div><div><b>b</div></b><div>c</div></body>",
            {"<body><div>a</div></body></html>", "<body><div><b>b</div></b><div>c</div></body>"}},
        // Bodies that come back whole.
        SliceCase{"AStyleSheetInTheBody",
                  "<body><div>a</div><style>div{}</style><div>b</div></body>",
                  {}},
        SliceCase{"NoBodyElement", "<div>a</div><div>b</div>", {}},
        SliceCase{"TextBeforeTheBody", "hello<body><div>a</div><div>b</div></body>", {}},
        SliceCase{"BlocksInsideALink", "<body><a href=x><div>a</div><div>b</div></a></body>", {}},
        SliceCase{"BlocksInsideAPre", "<body><pre><div>a</div><div>b</div></pre></body>", {}},
        SliceCase{
            "ATableThatNeverEnds", "<body><table><tr><td><div>a</div><div>b</div></body>", {}}),
    [](const ::testing::TestParamInfo<SliceCase>& each) { return std::string(each.param.name); });

// A body no longer than a part is never looked into; one whose text may break anywhere goes in
// parts of half the size.
TEST(SliceBodyTest, AShortBodyIsWholeAndTextThatBreaksAnywhereGoesInHalfTheSize) {
  // A part size equal to the body's length leaves the body whole, with no cut.
  const std::string html = "<body><div>a</div><div>b</div></body>";
  EXPECT_EQ(SliceBody(html, html.size()), std::vector<std::string>{html});
  // Both spellings are tested: the older `word-wrap` property and `overflow-wrap`, with spaces
  // after the colon.
  for (const char* wrap : {"word-wrap:break-word", "overflow-wrap: anywhere"}) {
    SCOPED_TRACE(wrap);
    const std::string wrapping = "<body style='" + std::string(wrap) + "'><div>" +
                                 std::string(100, 'x') + "</div><div>b</div></body>";
    // The part size is the body's length, but the wrapping style halves it, so the 100-character
    // first block is longer than a part and one cut falls after it.
    EXPECT_EQ(SliceBody(wrapping, wrapping.size()).size(), 2u);
    // At twice the length, half the part size equals the body's length again, so the body stays
    // whole.
    EXPECT_EQ(SliceBody(wrapping, 2 * wrapping.size()).size(), 1u);
  }
}

// A long body's memo pages: the header on the first only, the body's own head and style sheet on
// every one.
TEST(LayOutMemoPagesTest, TheHeaderIsOnTheFirstPageAndTheBodysStyleOnEach) {
  // Only the sender name and subject are set; the sender name is later used as a marker that the
  // header appears only on the first page.
  MemoFields fields;
  fields.sender_name = "Ada Lovelace";
  fields.subject = "Log";
  const std::string body =
      "<html><head><style>body{font:9pt monospace}</style></head><body><div>first</div>"
      "<div>second</div></body></html>";
  // A part size of 10 bytes puts each of the two divs on a page of its own.
  const std::vector<std::string> pages = LayOutMemoPages(fields, "Log", body, 10);
  ASSERT_EQ(pages.size(), 2u);
  // The first page is exactly the memo laid out from the first part, so it carries the full
  // header.
  EXPECT_EQ(pages[0], LayOutMemo(fields, "Log",
                                 "<html><head><style>body{font:9pt monospace}</style></head>"
                                 "<body><div>first</div></body></html>"));
  // The second page has neither the sender name nor the memo header element.
  EXPECT_THAT(pages[1], ::testing::Not(::testing::HasSubstr("Ada Lovelace")));
  EXPECT_THAT(pages[1], ::testing::Not(::testing::HasSubstr("id=\"quillmere-memo\"")));
  // The second page still carries the body's style rule, with its `body` selector rewritten, so
  // the continued text keeps its font.
  EXPECT_THAT(pages[1], ::testing::HasSubstr("quillmere-body{font:9pt monospace}"));
  EXPECT_THAT(pages[1], ::testing::HasSubstr("<div>second</div>"));
  // With the default part size, this short body gives one page, identical to the single-memo
  // layout.
  EXPECT_EQ(LayOutMemoPages(fields, "Log", body),
            std::vector<std::string>{LayOutMemo(fields, "Log", body)});
  // A body that may break anywhere is cut at half the size, here too.
  const std::string wrapping = "<body style='word-wrap:break-word'><div>" + std::string(100, 'x') +
                               "</div><div>b</div></body>";
  EXPECT_EQ(LayOutMemoPages(fields, "Log", wrapping, wrapping.size()).size(), 2u);
}

}  // namespace
}  // namespace qm::mail
