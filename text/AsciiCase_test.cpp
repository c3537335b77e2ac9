// Case-blind comparison: ASCII letters only, whatever the locale says of other bytes.
#include "text/AsciiCase.h"

#include <gtest/gtest.h>

#include <clocale>

namespace qm {
namespace {

TEST(AsciiCase, ComparesAsciiLettersBlindAndEveryOtherByteAsItIs) {
  struct Case {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"Outlook.Application", "OUTLOOK.application", true},
      {"", "", true},
      {"abc", "abcd", false},
      {"\xC3\x84", "\xC3\xA4", false},  // Ä and ä: not ASCII, no case here
      {"[", "{", false},                // 0x5B and 0x7B differ by 32 but are no letters
      {"@", "`", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
}

TEST(AsciiCase, PrefixSuffixAndPart) {
  EXPECT_TRUE(StartsWithIgnoreCase("<!DOCTYPE html>", "<!doctype"));
  EXPECT_FALSE(StartsWithIgnoreCase("<!doc", "<!doctype"));
  EXPECT_TRUE(EndsWithIgnoreCase("Report.MSG", ".msg"));
  EXPECT_FALSE(EndsWithIgnoreCase("msg", ".msg"));
  EXPECT_TRUE(ContainsIgnoreCase("<p CLASS=MsoNormal>", "class=mso"));
  EXPECT_FALSE(ContainsIgnoreCase("<p>", "class=mso"));
  EXPECT_TRUE(ContainsIgnoreCase("x", ""));
}

TEST(AsciiCase, LowersAsciiOnlyEvenInALatin1Locale) {
  // A program with a toolkit runs in the user's locale; a Latin-1 one would lower 0xC4 with
  // the C library's tolower. Where no such locale is installed the rule holds all the same.
  std::setlocale(LC_CTYPE, "de_DE.ISO-8859-1");
  EXPECT_EQ(LowerAscii("MIXED Case \xC4"), "mixed case \xC4");
  std::setlocale(LC_CTYPE, "C");
}

}  // namespace
}  // namespace qm
