// The default-printer query's own message and the switch's refusals.
#include "engine/DefaultPrinter.h"

#include <gtest/gtest.h>

#include "testing/FakePlatform.h"

namespace qm {
namespace {

// The fake platform's default printer starts as "Office Laser", and a successful query shows no
// box.
TEST(GetDefaultPrinter, ReturnsTheNameWithoutAnyMessage) {
  fake::FakePlatform fake;
  EXPECT_EQ(GetDefaultPrinter(fake.printers, fake.ui, "Quillmere"), "Office Laser");
  EXPECT_TRUE(fake.ui.messages.empty());
}

// With fail_default the fake raises Failure 482 with "Printer error". The box text is built from
// that number and description, and the query returns empty text instead of raising.
TEST(GetDefaultPrinter, ShowsItsOwnMessageAndReturnsEmptyTextOnFailure) {
  fake::FakePlatform fake;
  fake.printers.fail_default = true;
  EXPECT_EQ(GetDefaultPrinter(fake.printers, fake.ui, "Quillmere"), "");
  ASSERT_EQ(fake.ui.messages.size(), 1u);
  EXPECT_EQ(fake.ui.messages[0].text,
            "Error No: 482\r\nPrinter error\r\nHas occured in modPrinters.GetDefaultPrinter\r\n"
            "Please contact Technical Support");
  EXPECT_EQ(fake.ui.messages[0].caption, "Quillmere");
  EXPECT_EQ(fake.ui.messages[0].style, mb::kOkOnly);
}

// The fake refuses an empty name and a name that differs only in case. Each refusal reaches the
// caller as Failure and leaves the earlier default in place.
TEST(SetDefaultPrinter, SwitchesOrPassesTheRefusalToTheCaller) {
  fake::FakePlatform fake;
  SetDefaultPrinter(fake.printers, "Tarnwick PDF Writer");
  EXPECT_EQ(fake.printers.default_printer, "Tarnwick PDF Writer");
  EXPECT_THROW(SetDefaultPrinter(fake.printers, ""), Failure);
  EXPECT_THROW(SetDefaultPrinter(fake.printers, "tarnwick pdf writer"), Failure);
  EXPECT_EQ(fake.printers.default_printer, "Tarnwick PDF Writer");
}

}  // namespace
}  // namespace qm
