// Text into RTF: bytes that are not UTF-8 become U+FFFD one by one and take nothing after them.
#include "msgwriter/RtfBuilder.h"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

TEST(RtfText, StrayBytesBecomeReplacementCharactersAndKeepWhatFollows) {
  struct Case {
    const char* name;
    std::string_view text;
    std::string_view expected;
  } cases[] = {
      {"plain", "a{b}", "a\\{b\\}"},
      {"euro, a 1252 byte", "\xE2\x82\xAC", "\\'80"},
      {"a four-byte lead before ASCII",
       "\xF0"
       "ABC",
       "\\u-3?ABC"},
      {"an overlong slash", "\xC0\xAF", "\\u-3?\\u-3?"},
      {"a surrogate", "\xED\xA0\x80", "\\u-3?\\u-3?\\u-3?"},
      {"cut short at the end", "x\xE2\x82", "x\\u-3?\\u-3?"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendRtfText(out, c.text);
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace qm::testing
