// The control objects behave as the forms rely on: code raises the events too.
#include "forms/Controls.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Each option is added as the other's partner. Click is hooked only on b, so a's selection and its
// later clearing do not count.
TEST(Controls, SelectingAnOptionClearsItsPartnerAndRaisesClick) {
  Control frame(ControlKind::kFrame, "Frame2", nullptr);
  OptionButton a("Option1", &frame), b("Option2", &frame);
  a.AddPartner(&b);
  b.AddPartner(&a);
  int clicks = 0;
  b.Click = [&] { ++clicks; };
  a.SetValue(true);
  b.SetValue(true);
  EXPECT_FALSE(a.Value());
  EXPECT_TRUE(b.Value());
  EXPECT_EQ(clicks, 1);
  b.SetValue(false);  // clearing raises nothing
  EXPECT_EQ(clicks, 1);
}

// Trace: b is at 2, inserting z at 1 moves it to 3, and removing z brings it back to 2. Removing
// position 2 deletes b itself, so nothing is selected. Position 5 exceeds Count() of 2.
TEST(Controls, ListViewKeepsSelectionOnItsEntryAcrossInsertAndRemove) {
  ListView list("ListView1", nullptr);
  for (const char* path : {"a", "b", "c"})
    list.Add(path);
  list.Select(2);
  list.Insert(1, "z");
  EXPECT_EQ(list.SelectedPosition(), 3);
  list.Remove(1);
  EXPECT_EQ(list.SelectedPosition(), 2);
  list.Remove(2);
  EXPECT_FALSE(list.SelectedPosition().has_value());
  EXPECT_THROW(list.Remove(5), Failure);
}

// The failed SetText leaves "Two" selected. Index 2 equals ListCount(), so it is out of range.
TEST(Controls, ComboTextSelectsAnEntryOrFails) {
  ComboBox combo("Combo1", nullptr);
  combo.AddItem("One");
  combo.AddItem("Two");
  combo.SetText("Two");
  EXPECT_EQ(combo.ListIndex(), 1);
  EXPECT_THROW(combo.SetText("Three"), Failure);
  EXPECT_THROW(combo.SetListIndex(2), Failure);
  EXPECT_EQ(combo.Text(), "Two");
}

}  // namespace
}  // namespace qm
