// Starting a program and waiting for it: exit codes, launch failures, the poll and the bar.
#include "engine/ProcessWait.h"

#include <gtest/gtest.h>

#include "testing/FakePlatform.h"

namespace qm {
namespace {

class ProcessWaitTest : public ::testing::Test {
 protected:
  fake::FakePlatform fake;
  Platform platform = fake.Bundle();
  ProgressBar bar{"ProgressBar1", nullptr};
};

TEST_F(ProcessWaitTest, ReturnsTheExitCodeAfterPollingEvery100ms) {
  fake.processes.exit_code = 3;
  fake.processes.on_start = [](const std::string&) { return 4; };  // four polls running
  EXPECT_EQ(ShellAndWait(platform, "\"/bin/prog\" \"x\"", window_style::kHidden), 3);
  EXPECT_EQ(fake.clock.sleeps, std::vector<int>(5, 100));
  ASSERT_EQ(fake.processes.started.size(), 1u);
  EXPECT_EQ(fake.processes.started[0].command_line, "\"/bin/prog\" \"x\"");
  EXPECT_EQ(fake.processes.started[0].window_style, window_style::kHidden);
  EXPECT_GE(fake.ui.do_events_count, 5);
}

TEST_F(ProcessWaitTest, ALaunchFailureGivesItsNumberPlusTheBaseWithoutWaiting) {
  fake.processes.on_start = [](const std::string&) -> int {
    throw Failure(err::kFileNotFound, "File not found");
  };
  EXPECT_EQ(ShellAndWait(platform, "missing"), -2147221451);
  EXPECT_EQ(ShellAndWaitProgress(platform, "missing", 0, &bar, "c", 0, 1), -2147221451);
  EXPECT_TRUE(fake.clock.sleeps.empty());
  EXPECT_TRUE(fake.ui.messages.empty());
  EXPECT_EQ(bar.Text(), "");  // nothing waited, nothing shown
}

TEST_F(ProcessWaitTest, WindowStylesOutsideTheRangeBecomeSix) {
  EXPECT_EQ(ClampWindowStyle(std::nullopt), 6);
  EXPECT_EQ(ClampWindowStyle(-1), 6);
  EXPECT_EQ(ClampWindowStyle(7), 6);
  EXPECT_EQ(ClampWindowStyle(0), 0);
  EXPECT_EQ(ClampWindowStyle(4), 4);
  ShellAndWait(platform, "prog", 7);
  EXPECT_EQ(fake.processes.started.back().window_style, 6);
}

// A process that is gone before it can be opened.
class VanishingProcesses : public fake::FakeProcesses {
 public:
  using FakeProcesses::FakeProcesses;
  std::optional<long> ExitCode(long) override { return std::nullopt; }
};

TEST_F(ProcessWaitTest, AProcessThatCannotBeOpenedCountsAsEndedWithZero) {
  VanishingProcesses processes{fake.log};
  Platform vanishing{fake.ui,   fake.clock, fake.settings,   fake.registry, fake.printers,
                     processes, fake.shell, fake.automation, fake.files,    fake.skin};
  EXPECT_EQ(ShellAndWait(vanishing, "prog"), 0);
  EXPECT_EQ(fake.clock.sleeps.size(), 1u);
}

TEST_F(ProcessWaitTest, ThirtySecondPrintoutShowsTheCountAndCreepsTheBar) {
  // About 30 s: 300 polls while running.
  fake.processes.on_start = [](const std::string&) { return 300; };
  std::vector<double> values;
  std::vector<std::string> texts;
  bar.changed = [&] {
    if (values.empty() || values.back() != bar.Value()) values.push_back(bar.Value());
    if (texts.empty() || texts.back() != bar.Text()) texts.push_back(bar.Text());
  };
  bar.SetText("Processing: a.msg");
  bar.SetValue(40);
  values.clear();
  texts.clear();
  EXPECT_EQ(ShellAndWaitProgress(platform, "prog", 0, &bar, "Processing: a.msg", 40, 2), 0);
  EXPECT_EQ(values, (std::vector<double>{40, 45}));  // at polls 50 and 200; cap 85 not reached
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0], "Processing: a.msg, Please wait.. 0");
  EXPECT_EQ(texts[1], "Processing: a.msg, Please wait.. 1");
  EXPECT_EQ(texts[texts.size() - 2], "Processing: a.msg, Please wait.. 251");  // poll 301
  EXPECT_EQ(bar.Text(), "Processing: a.msg");
}

// The route passes the bar's own text as the caption: the count replaces itself instead of
// piling up, and the bar shows the caption again at the end.
TEST_F(ProcessWaitTest, ACaptionThatIsTheBarsOwnTextDoesNotPileUp) {
  fake.processes.on_start = [](const std::string&) { return 60; };
  bar.SetText("Processing: a.msg");
  std::vector<std::string> texts;
  bar.changed = [&] {
    if (texts.empty() || texts.back() != bar.Text()) texts.push_back(bar.Text());
  };
  ShellAndWaitProgress(platform, "prog", 0, &bar, bar.Text(), 0, 1);
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0], "Processing: a.msg, Please wait.. 0");
  EXPECT_EQ(texts[1], "Processing: a.msg, Please wait.. 1");
  EXPECT_EQ(bar.Text(), "Processing: a.msg");
}

TEST_F(ProcessWaitTest, BarArithmetic) {
  // Step is a tenth of the entry's share, the cap a tenth short of the share's end.
  EXPECT_EQ(CreepingBarValue(0, 40, 2), 40);
  EXPECT_EQ(CreepingBarValue(150, 40, 2), 45);
  EXPECT_EQ(CreepingBarValue(1350, 40, 2), 85);  // would be 85: at the cap
  EXPECT_EQ(CreepingBarValue(1500, 40, 2), 85);  // 90 is past the cap
  EXPECT_EQ(CreepingBarValue(150, 25, 4), 27);   // step 2.5 rounds to 2 (halves to even)
  EXPECT_EQ(CreepingBarValue(150, 5, 20), 5);    // step 0.5 rounds to 0: the bar stays
  EXPECT_EQ(CreepingBarValue(300, 0, 1), 20);
  EXPECT_THROW(CreepingBarValue(0, 0, 0), Failure);
}

TEST_F(ProcessWaitTest, EmptyCaptionShowsTheCountAloneAndEndsOnProgressBar) {
  fake.processes.on_start = [](const std::string&) { return 60; };
  std::vector<std::string> texts;
  bar.changed = [&] { texts.push_back(bar.Text()); };
  ShellAndWaitProgress(platform, "prog", 0, &bar, "", 0, 1);
  EXPECT_EQ(texts.front(), "Please wait.. 0");
  EXPECT_EQ(bar.Text(), "Progress Bar");
}

TEST_F(ProcessWaitTest, NoBarTouchesNothingAndATotalOfZeroFailsAtTheFirstMove) {
  fake.processes.on_start = [](const std::string&) { return 60; };
  EXPECT_EQ(ShellAndWaitProgress(platform, "prog", 0, nullptr, "c", 0, 0), 0);
  EXPECT_THROW(ShellAndWaitProgress(platform, "prog", 0, &bar, "c", 0, 0), Failure);
  EXPECT_EQ(bar.Text(), "c");
}

}  // namespace
}  // namespace qm
