// The error report's text and the guard's carry-on rules.
#include "forms/ErrorReport.h"

#include <gtest/gtest.h>

#include "forms/Vendor.h"
#include "testing/FakePlatform.h"

namespace qm {
namespace {

// The box text joins the description, a CRLF, the location, "at line" and the step, then two lone
// carriage returns before the support request; the caption and the exclamation style are fixed.
TEST(ErrorReport, ComposesTheBoxTextAndCaption) {
  fake::FakePlatform fake;
  ErrorReport(fake.ui, "Overflow", "in Veltrop2021/08/31.Form1.Form_Load ", 158);
  ASSERT_EQ(fake.ui.messages.size(), 1u);
  EXPECT_EQ(fake.ui.messages[0].text,
            std::string("Overflow\r\nin Veltrop2021/08/31.Form1.Form_Load at line 158\r\r"
                        "Please email screenshot of this message to ") +
                vendor::kSupportEmail);
  EXPECT_EQ(fake.ui.messages[0].caption, "Application Error");
  EXPECT_EQ(fake.ui.messages[0].style, mb::kExclamation);
}

// Step 100 throws and is reported, yet step 102 still runs. The test at 104 throws, is reported
// and counts as true, so 106 is recorded too. Step 102 succeeds, which is why exactly two boxes
// appear.
TEST(Guard, ReportsEachFailingStepAndRunsTheBranchOfAFailingTest) {
  fake::FakePlatform fake;
  Guard guard(fake.ui, "in X.Y ");
  std::vector<long> ran;
  guard.Step(100, [&] { throw Failure(6, "Overflow"); });
  guard.Step(102, [&] { ran.push_back(102); });
  if (guard.Test(104, [&]() -> bool { throw Failure(13, ""); })) ran.push_back(106);
  ASSERT_EQ(fake.ui.messages.size(), 2u);
  EXPECT_EQ(fake.ui.messages[0].text.substr(0, 27), "Overflow\r\nin X.Y at line 10");
  EXPECT_EQ(fake.ui.messages[1].text.substr(0, 18), "\r\nin X.Y at line 1");  // empty description
  EXPECT_EQ(ran, (std::vector<long>{102, 106}));
}

}  // namespace
}  // namespace qm
