// UTF-8 rules on a table of texts, stray bytes, cut sequences and characters past the BMP.
#include "text/Utf8.h"

#include <gtest/gtest.h>

namespace qm::utf8 {
namespace {

TEST(Utf8, CountsChecksCutsAndDecodesEveryTextTheSameWay) {
  struct Case {
    std::string_view text;
    std::size_t characters;
    bool valid;
    std::string_view first_two;
    std::string_view sanitized;
  };
  const Case cases[] = {
      {"", 0, true, "", ""},
      {"abc", 3, true, "ab", "abc"},
      {"\x80", 1, false, "\x80", "\xEF\xBF\xBD"},  // a lone continuation byte
      {"a\xBF"
       "b",
       3, false, "a\xBF",
       "a\xEF\xBF\xBD"
       "b"},  // a stray byte is one character
      {"\xE2\x82", 2, false, "\xE2\x82",
       "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // a 3-byte sequence cut short
      {"x\xE2\x82\xAC", 2, true, "x\xE2\x82\xAC", "x\xE2\x82\xAC"},  // the euro sign
      {"\xF0\x9F\x98\x80!", 2, true, "\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},  // an emoji
      {"\xC0\xAF", 2, false, "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},            // overlong '/'
      {"\xED\xA0\x80", 3, false, "\xED\xA0", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       5, true, "Gr",
       "Gr\xC3\xBC\xC3\x9F"
       "e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(CharacterCount(c.text), c.characters);
    EXPECT_EQ(IsValid(c.text), c.valid);
    EXPECT_EQ(FirstCharacters(c.text, 2), c.first_two);
    EXPECT_EQ(Sanitize(c.text), c.sanitized);
    // Cutting a text at its own length gives it back whole.
    EXPECT_EQ(FirstCharacters(c.text, CharacterCount(c.text)), c.text);
    EXPECT_EQ(CharacterCount(Sanitize(c.text)), c.characters);
    EXPECT_EQ(FromUtf16(ToUtf16(c.text)), Sanitize(c.text));
  }
}

TEST(Utf8, FitsBytesWithoutSplittingACharacter) {
  const std::string_view text = "a\xE2\x82\xAC\xF0\x9F\x98\x80";  // a, euro, emoji: 1 + 3 + 4
  EXPECT_EQ(FitBytes(text, 0), "");
  EXPECT_EQ(FitBytes(text, 3), "a");
  EXPECT_EQ(FitBytes(text, 4), "a\xE2\x82\xAC");
  EXPECT_EQ(FitBytes(text, 7), "a\xE2\x82\xAC");
  EXPECT_EQ(FitBytes(text, 8), text);
  EXPECT_EQ(FitBytes("a\xBF"
                     "b",
                     2),
            "a\xBF");  // a stray byte is a character of one byte
}

TEST(Utf8, EncodesCodePointsAndPairs) {
  std::string out;
  for (char32_t c :
       {U'A', U'\u00E9', U'\u20AC', U'\U0001F600', char32_t{0xD800}, char32_t{0x110000}})
    Append(out, c);
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(ToUtf16("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
  EXPECT_EQ(FromUtf16(std::u16string{0xDE00, u'x'}), "\xEF\xBF\xBDx");
}

}  // namespace
}  // namespace qm::utf8
