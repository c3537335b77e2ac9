// What the console shows: paths kept to one line, the bar, the summary.
#include <gtest/gtest.h>

#include "batch/Progress.h"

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
  const std::string cut = ProgressBar(1, 4, 1.0, "a-very-long-message-file-name.msg", 50);
  EXPECT_EQ(cut, "[#####---------------] 1/4  1.0/s  0:03 left  ...g");
  EXPECT_EQ(ProgressBar(1, 4, 1.0, "a-very-long-message-file-name.msg", 60),
            "[#####---------------] 1/4  1.0/s  0:03 left  ...le-name.msg");
  EXPECT_EQ(FormatDuration(3725), "1:02:05");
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
