// Terminal columns of characters and text, and cutting text to a number of columns.
#include "text/DisplayWidth.h"

#include <gtest/gtest.h>

namespace qm::text {
namespace {

TEST(DisplayWidth, ColumnsAsATerminalShowsThem) {
  struct Case {
    std::string text;
    std::size_t columns;
  };
  const Case cases[] = {
      {"", 0},
      {"report.msg", 10},
      {"Grüße", 5},      // precomposed Latin: one each
      {"e\xCC\x81", 1},  // e and a combining acute accent
      {"会议纪要", 8},   // CJK ideographs: two each
      {"ｆｕｌｌ", 8},   // fullwidth Latin
      {"ｶﾀｶﾅ", 4},       // halfwidth katakana: one each
      {"회의록", 6},     // Hangul syllables
      {"カタカナ", 8},   // katakana
      {"a\xE2\x80\x8B"
       "b",
       2},                      // a zero-width space
      {"\xF0\x9F\x93\xA7", 2},  // an emoji (envelope)
      {"\xF0\xA0\x80\x80", 2},  // a CJK extension B ideograph
      {"x\xFF"
       "y",
       3},  // a stray byte counts one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DisplayWidth(c.text), c.columns);
  }
}

TEST(DisplayWidth, TheEndThatFitsSplitsNoCharacter) {
  EXPECT_EQ(LastColumns("会议纪要.msg", 8), "纪要.msg");
  EXPECT_EQ(LastColumns("会议纪要.msg", 7), "要.msg");  // half of a wide character is none
  EXPECT_EQ(LastColumns("会议纪要.msg", 100), "会议纪要.msg");
  EXPECT_EQ(LastColumns("abc", 0), "");
  EXPECT_EQ(LastColumns("cafe\xCC\x81", 1), "e\xCC\x81");  // the mark stays with its letter
}

}  // namespace
}  // namespace qm::text
