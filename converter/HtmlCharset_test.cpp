// The character set of stored HTML: declarations found as browsers find them, the message's
// code pages as fallbacks, and the converted document declaring UTF-8.
#include "converter/HtmlCharset.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::html {
namespace {

// Each case runs DecodeHtml with its two code pages and compares the result with the expected
// UTF-8 text.
TEST(HtmlCharset, DecodesInTheCharsetThatApplies) {
  const std::string cp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";  // Привет
  const struct {
    const char* name;
    std::string bytes;
    // A code page of 0 stands for an absent one and is skipped.
    std::uint32_t message_cp;
    std::uint32_t internet_cp;
    // A UTF-8 result is expected even from a UTF-16 input, and a leading byte-order mark comes out
    // as the UTF-8 mark.
    std::string expected;
  } cases[] = {
      {"meta charset", "<meta charset=\"windows-1251\"><p>" + cp1251, 1252, 1252,
       "<meta charset=\"windows-1251\"><p>Привет"},
      {"http-equiv, unquoted, any case, attributes in any order",
       "<HTML><HEAD><META CONTENT=text/html;CHARSET=big5 HTTP-EQUIV=Content-Type>\xA4\xA4", 1252, 0,
       "<HTML><HEAD><META CONTENT=text/html;CHARSET=big5 HTTP-EQUIV=Content-Type>中"},
      {"iso-8859-1 and us-ascii mean Windows-1252",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=us-ascii\">\x80\xE9", 1251,
       0, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=us-ascii\">€é"},
      {"a declaration in a comment does not count", "<!-- <meta charset=\"big5\"> --><p>" + cp1251,
       1251, 0, "<!-- <meta charset=\"big5\"> --><p>Привет"},
      {"a declaration after the body starts does not count",
       "<body><meta charset=\"big5\">" + cp1251, 1251, 0, "<body><meta charset=\"big5\">Привет"},
      {"an unknown label does not count", "<meta charset=\\\"utf-8\\\">" + cp1251, 0, 1251,
       "<meta charset=\\\"utf-8\\\">Привет"},
      {"declared UTF-8 that is not UTF-8", "<meta charset=utf-8>" + cp1251, 0, 1251,
       "<meta charset=utf-8>Привет"},
      {"valid UTF-8 before the code pages",
       "<p>Gr\xC3\xBC\xC3\x9F"
       "e",
       1252, 1252, "<p>Grüße"},
      {"the message code page before the internet one", cp1251, 1251, 1252, "Привет"},
      {"the internet code page", cp1251, 0, 1251, "Привет"},
      {"ASCII-only text goes through the code page: ISO-2022-JP", "\x1B$BF|K\\\x1B(B", 0, 50220,
       "日本"},
      {"no code page at all", "caf\xE9", 0, 0, "café"},
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF<meta charset=big5>\xC3\xA9", 1251, 0,
       "\xEF\xBB\xBF<meta charset=big5>é"},
      {"a UTF-16 byte-order mark", std::string("\xFF\xFE<\0p\0>\0\x14\x04", 10), 1251, 0,
       "\xEF\xBB\xBF<p>Д"},
  };
  // Streaming the case name means a failure shows which case broke.
  for (const auto& c : cases)
    EXPECT_EQ(DecodeHtml(c.bytes, c.message_cp, c.internet_cp), c.expected) << c.name;
}

TEST(HtmlCharset, FindsTheDeclarationAsBrowsersDo) {
  EXPECT_EQ(DeclaredCodePage("<html><head><meta charset='koi8-r'>"), 20866u);
  // Without http-equiv, the content attribute is not read for a charset.
  EXPECT_EQ(DeclaredCodePage("<meta name=x content=\"charset=big5\">"), std::nullopt);
  // An http-equiv other than Content-Type does not make content count.
  EXPECT_EQ(DeclaredCodePage("<meta http-equiv=refresh content=\"5; charset=big5\">"),
            std::nullopt);
  // A UTF-16 label in a meta gives the UTF-8 code page.
  EXPECT_EQ(DeclaredCodePage("<meta charset=\"utf-16le\">"), 65001u);
  // A '>' in text is not a tag, and <title> does not start the body, so the later meta still
  // counts.
  EXPECT_EQ(DeclaredCodePage("<title>a > b</title><meta charset=big5>"), 950u);
  // The meta text sits inside a quoted attribute value and so belongs to the <p> tag.
  EXPECT_EQ(DeclaredCodePage("<p title='<meta charset=big5>'>x"), std::nullopt);
  // 70000 blanks put the '<' past the 64 KiB prescan limit, so the meta is never reached.
  EXPECT_EQ(DeclaredCodePage(std::string(70000, ' ') + "<meta charset=big5>"), std::nullopt);
  // An unknown label is passed over and the next declaration decides.
  EXPECT_EQ(DeclaredCodePage("<meta charset=nonsense><meta charset=big5>"), 950u);
  // A truncated tag yields a charset attribute with an empty value, which maps to no code page.
  EXPECT_EQ(DeclaredCodePage("<meta charset"), std::nullopt);
  // A lone '<' starts no tag, and the scan ends without a result.
  EXPECT_EQ(DeclaredCodePage("<"), std::nullopt);
}

// Only the label bytes may change; line ends, tabs, spacing around '=', the quotes and the other
// parameters must come through untouched.
TEST(HtmlCharset, DeclaresUtf8AndChangesNothingElse) {
  const struct {
    std::string html;
    std::string expected;
  } cases[] = {
      {"<html><head><meta charset=\"big5\"><meta http-equiv=Content-Type "
       "content=\"text/html; charset=iso-8859-1\"></head><body>x</body></html>",
       "<html><head><meta charset=\"utf-8\"><meta http-equiv=Content-Type "
       "content=\"text/html; charset=utf-8\"></head><body>x</body></html>"},
      {"<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html;charset = 'big5' ;x=y\">",
       "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html;charset = 'utf-8' ;x=y\">"},
      {"<meta charset=windows-1252>\r\n<p>keep\tthis \xE2\x82\xAC</p>",
       "<meta charset=utf-8>\r\n<p>keep\tthis \xE2\x82\xAC</p>"},
      {"<meta charset=UTF-8><p>x</p>", "<meta charset=UTF-8><p>x</p>"},
      {"<p>no declaration</p>", "<p>no declaration</p>"},
  };
  // Documents with no declaration, or one already in UTF-8, must come back byte for byte.
  for (const auto& c : cases)
    EXPECT_EQ(DeclareUtf8(c.html), c.expected);
}

}  // namespace
}  // namespace qm::html
