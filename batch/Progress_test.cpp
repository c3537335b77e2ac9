// What the console shows: paths kept to one line, the bar, the summary.
#include <gtest/gtest.h>

#include "batch/Progress.h"
#include "text/DisplayWidth.h"
#include "text/Utf8.h"

namespace qm::batch {
namespace {

TEST(Progress, PathsStayOnOneLineAndShowWhatTheyHold) {
  EXPECT_EQ(DisplayPath("/in/Grüße; rm -rf $(x) `y` 'z'.msg"),
            "/in/Grüße; rm -rf $(x) `y` 'z'.msg");
  EXPECT_EQ(DisplayPath("a\nb\rc\td\\e\x1b[2Jf\x7f\xff\xc2\x9b"),
            "a\\nb\\rc\\td\\\\e\\x1B[2Jf\\x7F\\xFF\\xC2\\x9B");
}

TEST(Progress, BarCountsRateAndTimeLeftAndFitsTheWidth) {
  EXPECT_EQ(ProgressBar(0, 98, 0.0, "first.msg", 80), "[--------------------]  0/98  first.msg");
  EXPECT_EQ(ProgressBar(49, 98, 1.75, "", 80), "[##########----------] 49/98  28/s  0:02 left");
  EXPECT_EQ(ProgressBar(5, 10, 2.0, "", 80), "[##########----------]  5/10  2.5/s  0:02 left");
  // The last column stays free: a line written up to the terminal's edge wraps.
  EXPECT_EQ(ProgressBar(1, 4, 1.0, "a-very-long-message-file-name.msg", 51),
            "[#####---------------] 1/4  1.0/s  0:03 left  ...g");
  EXPECT_EQ(ProgressBar(1, 4, 1.0, "a-very-long-message-file-name.msg", 61),
            "[#####---------------] 1/4  1.0/s  0:03 left  ...le-name.msg");
  EXPECT_EQ(FormatDuration(3725), "1:02:05");
}

// Wide (CJK) names take two columns each, combining marks none: the bar is measured in the
// columns a terminal gives them, at every width down to none.
TEST(Progress, TheBarNeverReachesTheTerminalsLastColumn) {
  const std::string names[] = {
      "会议纪要_第三季度_财务报告_最终版本_请勿外传.msg",            // CJK, two columns each
      "Ｆｕｌｌｗｉｄｔｈ　ｎａｍｅ　ｏｆ　ａ　ｍｅｓｓａｇｅ.msg",  // fullwidth Latin
      "e\xCC\x81"
      "te\xCC\x81 cafe\xCC\x81 re\xCC\x81"
      "sume\xCC\x81.msg",  // combining
      "회의록 메일 보관본 2026년 12월.msg",
      "plain-ascii-name-that-is-rather-long-for-a-terminal.msg",
      "bad\xFF\xFE"
      "bytes\x1b[2J.msg",
  };
  for (const std::string& name : names) {
    for (std::size_t width : {0u, 1u, 10u, 23u, 40u, 59u, 60u, 61u, 80u, 200u}) {
      SCOPED_TRACE(name + " at " + std::to_string(width));
      const std::string bar = ProgressBar(37, 98, 3.0, name, width);
      EXPECT_LT(text::DisplayWidth(bar), std::max<std::size_t>(width, 1));
      EXPECT_TRUE(utf8::IsValid(bar));
    }
  }
  // At 60 columns a CJK name fills what is left of 59 columns, cut from the left: a wide
  // character is not split, so one column may stay empty.
  const std::string bar = ProgressBar(37, 98, 3.0, names[0], 60);
  EXPECT_EQ(bar, "[#######-------------] 37/98  12/s  0:05 left  ...外传.msg");
  EXPECT_EQ(text::DisplayWidth(bar), 58u);
}

TEST(Progress, Summary) {
  EXPECT_EQ(SummaryLine(95, 3, 0, 2.0),
            "98 messages: 95 printed, 3 failed in 2.0 s (49.0 messages/s)");
  EXPECT_EQ(SummaryLine(1, 0, 0, 0.0), "1 message: 1 printed, 0 failed in 0.0 s");
  EXPECT_EQ(SummaryLine(2, 1, 7, 1.0),
            "10 messages: 2 printed, 1 failed, 7 not printed in 1.0 s (3.0 messages/s)");
}

}  // namespace
}  // namespace qm::batch
