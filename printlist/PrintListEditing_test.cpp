// Editing the print list: removal, the moves with their reports, Clear List, the busy rule
// and drag reordering.
#include <gtest/gtest.h>

#include "testing/PrintListTestSupport.h"

namespace qm {
namespace {

using testing_support::PrintListWindow;
using Entries = std::vector<std::string>;

// Entries are named after their starting positions, so each result shows where every entry went.
const Entries kFive{"1", "2", "3", "4", "5"};

TEST(PrintListEditing, ListContainsIsExactAndCaseSensitive) {
  PrintListWindow w;
  EXPECT_FALSE(w.form.print_list.ListContains("/m/a.msg"));
  // The same path goes in twice, then ListContains is checked for exact case and full length.
  w.Fill({"/m/a.msg", "/m/a.msg"});
  EXPECT_TRUE(w.form.print_list.ListContains("/m/a.msg"));
  EXPECT_FALSE(w.form.print_list.ListContains("/m/A.msg"));
  EXPECT_FALSE(w.form.print_list.ListContains("/m/a.ms"));
  EXPECT_EQ(w.Entries().size(), 2u);  // adding the same path twice gives two entries
}

TEST(PrintListEditing, DeleteKeyAndDoubleClickRemoveTheSelectedEntry) {
  struct Row {
    const char* name;
    Entries start;
    int selected;  // 0: none
    int key;
    bool double_click;
    Entries expected;
  };
  // 46 is the key the handler waits for; 45 is any other key.
  const Row rows[] = {
      {"delete on empty list", {}, 0, 46, false, {}},
      {"delete with selection", {"a", "b", "c"}, 2, 46, false, {"a", "c"}},
      {"delete without selection", {"a", "b"}, 0, 46, false, {"a", "b"}},
      {"another key", {"a", "b"}, 1, 45, false, {"a", "b"}},
      {"double-click on empty list", {}, 0, 0, true, {}},
      {"double-click with selection", {"a", "b", "c"}, 3, 0, true, {"a", "b"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PrintListWindow w;
    w.Fill(row.start);
    if (row.selected > 0) w.form.ListView1.Select(row.selected);
    if (row.double_click) {
      w.form.ListView1.DblClick();
    } else {
      w.form.ListView1.KeyDown(row.key, 1);
    }
    EXPECT_EQ(w.Entries(), row.expected);
    // These handlers run no guarded steps, so nothing is reported.
    EXPECT_TRUE(w.fake.ui.messages.empty());
  }
}

TEST(PrintListEditing, MovesExchangeWithTheNeighbourSelectAndShowIt) {
  struct Row {
    const char* name;
    bool up;
    int selected;
    Entries expected;
    int selected_after;
    std::vector<int> made_visible;
  };
  // At either edge the list stays as it was and nothing is brought into view, yet focus is still
  // requested once.
  const Row rows[] = {
      {"up from 3", true, 3, {"1", "3", "2", "4", "5"}, 2, {2}},
      {"up from 2", true, 2, {"2", "1", "3", "4", "5"}, 1, {1}},
      {"up on the first", true, 1, kFive, 1, {}},
      {"down from 2", false, 2, {"1", "3", "2", "4", "5"}, 3, {3}},
      {"down from the second-to-last", false, 4, {"1", "2", "3", "5", "4"}, 5, {5}},
      {"down on the last", false, 5, kFive, 5, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PrintListWindow w;
    w.Fill(kFive);
    w.form.ListView1.Select(row.selected);
    (row.up ? w.form.PushButton3 : w.form.PushButton5).RaiseClick();
    EXPECT_EQ(w.Entries(), row.expected);
    EXPECT_EQ(w.form.ListView1.SelectedPosition(), row.selected_after);
    EXPECT_EQ(w.recorder.visible, row.made_visible);
    EXPECT_EQ(w.focus_requests, 1);
    EXPECT_TRUE(w.fake.ui.messages.empty());
  }
}

// The exchange runs although the texts match, so only the selection shows it, moving from 2 to 1.
TEST(PrintListEditing, EqualNeighboursStillExchangeWithoutVisibleChange) {
  PrintListWindow w;
  w.Fill({"x", "x", "y"});
  w.form.ListView1.Select(2);
  w.form.PushButton3.RaiseClick();
  EXPECT_EQ(w.Entries(), (Entries{"x", "x", "y"}));
  EXPECT_EQ(w.form.ListView1.SelectedPosition(), 1);
}

// With no selection, step 104 fails and p stays 0, which the p < 2 test catches, so only the focus
// step runs.
TEST(PrintListEditing, MoveUpWithoutSelectionReportsStep104AndOnlyFocuses) {
  PrintListWindow w;
  w.Fill(kFive);
  w.form.PushButton3.RaiseClick();
  EXPECT_EQ(w.ReportedLines(), (std::vector<long>{104}));
  EXPECT_EQ(w.ReportedLocations(),
            (std::vector<std::string>{"in Veltrop2021/08/31.Form1.PushButton3_Click "}));
  EXPECT_EQ(w.Entries(), kFive);
  EXPECT_EQ(w.focus_requests, 1);
}

// Steps 112 and 114 use p + 1 with p = 0, which is why entry 1 ends up selected and shown.
TEST(PrintListEditing, MoveDownWithoutSelectionRunsOnWithPositionZero) {
  PrintListWindow w;
  w.Fill(kFive);
  w.form.PushButton5.RaiseClick();
  // 104 finds no entry; 108 and 110 fail in their turn; entry 1 ends selected and visible.
  EXPECT_EQ(w.ReportedLines(), (std::vector<long>{104, 108, 110}));
  EXPECT_EQ(w.ReportedLocations()[0], "in Veltrop2021/08/31.Form1.PushButton5_Click ");
  EXPECT_EQ(w.Entries(), kFive);
  EXPECT_EQ(w.form.ListView1.SelectedPosition(), 1);
  EXPECT_EQ(w.recorder.visible, (std::vector<int>{1}));
  EXPECT_EQ(w.focus_requests, 1);
}

TEST(PrintListEditing, ClearListEmptiesWithoutQuestion) {
  PrintListWindow w;
  w.Fill(kFive);
  w.form.PushButton6.RaiseClick();
  EXPECT_TRUE(w.Entries().empty());
  EXPECT_TRUE(w.fake.ui.messages.empty());
}

// Only removal, the moves and Clear List look at the busy state; the drop and the open dialog each
// append, landing at positions 6 and 7 (indices 5 and 6).
TEST(PrintListEditing, BusyBlocksRemovalMovesAndClearButNotAddingOrDragging) {
  PrintListWindow w;
  w.Fill(kFive);
  w.form.ListView1.Select(3);
  w.SetBusy();
  w.form.ListView1.KeyDown(46, 0);
  w.form.ListView1.DblClick();
  w.form.PushButton3.RaiseClick();
  w.form.PushButton5.RaiseClick();
  w.form.PushButton6.RaiseClick();
  EXPECT_EQ(w.Entries(), kFive);
  EXPECT_EQ(w.focus_requests, 0);

  // Adding: a drop and the open dialog.
  w.form.ListView1.OleDragDrop(DropData{true, {"/m/dropped.msg"}});
  w.fake.ui.on_show_open = [](const OpenFileDialogSettings&) { return std::string("/m/x.msg"); };
  w.form.PushButton1.RaiseClick();
  EXPECT_EQ(w.Entries().size(), 7u);
  EXPECT_EQ(w.Entries()[5], "/m/dropped.msg");
  EXPECT_EQ(w.Entries()[6], "/m/x.msg");

  // Dragging entry 3 onto 4.
  w.form.ListView1.hit_test = [](int, int y) { return std::optional<int>(y / 10 + 1); };
  w.form.ListView1.MouseDown(1, 0, 5, 25);
  w.form.ListView1.ItemClick(3);
  w.form.ListView1.ListMouseMove(1, 0, 5, 35);
  EXPECT_EQ(w.Entries()[2], "4");
  EXPECT_EQ(w.Entries()[3], "3");
  EXPECT_EQ(w.form.Form.MousePointer(), pointer::kHourglass);  // the move leaves the hourglass
}

// Rows of 10 pixels: y in [10(k-1), 10k) is over entry k.
void UseTenPixelRows(PrintListWindow& w) {
  // No entry above the list or below its last entry, so a move over blank space has no target. The
  // lambda holds w by reference, so w must outlive the hit test.
  w.form.ListView1.hit_test = [&w](int, int y) -> std::optional<int> {
    int position = y / 10 + 1;
    if (y < 0 || position > w.form.ListView1.Count()) return std::nullopt;
    return position;
  };
}

// y = 18 stays over entry 2 and changes nothing; 25, 35 and 45 each exchange the dragged text with
// the next entry, walking it to the end.
TEST(PrintListEditing, DraggingTwoAcrossToFiveGivesOneThreeFourFiveTwo) {
  PrintListWindow w;
  w.Fill(kFive);
  UseTenPixelRows(w);
  ListView& list = w.form.ListView1;
  list.Select(2);
  list.MouseDown(1, 0, 5, 15);
  list.ItemClick(2);
  EXPECT_EQ(list.MousePointer(), pointer::kCustom);
  // The icon path is the fake's application folder joined with the icon's file name.
  EXPECT_EQ(list.MouseIcon(), "/opt/quillmere/drag.ico");
  EXPECT_EQ(list.OleDragMode(), 0);
  for (int y : {18, 25, 35, 45})
    list.ListMouseMove(1, 0, 5, y);
  list.MouseUp(1, 0, 5, 45);
  EXPECT_EQ(w.Entries(), (Entries{"1", "3", "4", "5", "2"}));
  EXPECT_EQ(list.SelectedPosition(), 5);
  // MouseUp disarms the drag, and each move clears its target when it ends.
  EXPECT_FALSE(w.form.print_list.DragActive);
  EXPECT_FALSE(w.form.print_list.DragTarget.has_value());
  EXPECT_EQ(list.MousePointer(), pointer::kArrow);
}

// Jumping from entry 1 straight to 5 exchanges just those two; the entries between keep their
// places.
TEST(PrintListEditing, FastDragExchangesOnlyTheTwoEntries) {
  PrintListWindow w;
  w.Fill(kFive);
  UseTenPixelRows(w);
  w.form.ListView1.Select(1);
  w.form.ListView1.MouseDown(1, 0, 5, 5);
  w.form.ListView1.ItemClick(1);
  w.form.ListView1.ListMouseMove(1, 0, 5, 45);
  EXPECT_EQ(w.Entries(), (Entries{"5", "2", "3", "4", "1"}));
}

TEST(PrintListEditing, DragChangesNothingOverEqualTextBlankAreaOrARemovedEntry) {
  PrintListWindow w;
  w.Fill({"a", "a", "b"});
  UseTenPixelRows(w);
  ListView& list = w.form.ListView1;
  list.Select(1);
  list.MouseDown(1, 0, 5, 5);
  list.ItemClick(1);
  list.ListMouseMove(1, 0, 5, 15);  // over the equal text
  list.ListMouseMove(1, 0, 5, 95);  // below the entries
  EXPECT_EQ(w.Entries(), (Entries{"a", "a", "b"}));

  list.MouseUp(1, 0, 5, 95);
  list.KeyDown(46, 0);          // removes the clicked entry
  list.MouseDown(1, 0, 5, 95);  // pressing the blank area arms the drag with the removed entry
  list.ListMouseMove(1, 0, 5, 15);
  EXPECT_EQ(w.Entries(), (Entries{"a", "b"}));
}

// This ItemClick has no MouseDown before it, so it only records entry 2; inserting at 1 moves that
// entry to 3, and the drag follows it there.
TEST(PrintListEditing, DraggedEntryIsFollowedAcrossInsertionsAboveIt) {
  PrintListWindow w;
  w.Fill({"a", "b", "c"});
  UseTenPixelRows(w);
  ListView& list = w.form.ListView1;
  list.Select(2);
  list.ItemClick(2);
  list.Insert(1, "z");  // "b" is now at 3
  list.MouseDown(1, 0, 5, 35);
  list.ListMouseMove(1, 0, 5, 35);  // over "c" at 4
  EXPECT_EQ(w.Entries(), (Entries{"z", "a", "c", "b"}));
}

TEST(PrintListEditing, DragScrollsOnlyOutsideTheScreenRowsBetween305And364) {
  struct Row {
    int screen_y;
    std::vector<int> visible;
  };
  // Dragging entry 2 onto 3: above row 305 entry 2 is brought into view, below 364 entry 4.
  const Row rows[] = {{304, {2}}, {305, {}}, {364, {}}, {365, {4}}};
  // Rows 305 and 364 themselves scroll nothing, because both comparisons are strict.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.screen_y);
    PrintListWindow w;
    w.Fill(kFive);
    UseTenPixelRows(w);
    // cursor_y is the screen row the scroll rule reads; the hit-test y only picks the entry.
    w.fake.ui.cursor_y = row.screen_y;
    w.form.ListView1.Select(2);
    w.form.ListView1.MouseDown(1, 0, 5, 15);
    w.form.ListView1.ItemClick(2);
    w.form.ListView1.ListMouseMove(1, 0, 5, 25);
    EXPECT_EQ(w.recorder.visible, row.visible);
  }
}

// Even outside a drag, each move resets the window's pointer, except that a busy window keeps the
// hourglass.
TEST(PrintListEditing, MovingOverTheListResetsThePointerUnlessBusy) {
  PrintListWindow w;
  w.form.Form.SetMousePointer(pointer::kCustom);
  w.form.ListView1.ListMouseMove(0, 0, 1, 1);
  EXPECT_EQ(w.form.Form.MousePointer(), pointer::kDefault);
  w.SetBusy();
  w.form.ListView1.ListMouseMove(0, 0, 1, 1);
  EXPECT_EQ(w.form.Form.MousePointer(), pointer::kHourglass);
}

}  // namespace
}  // namespace qm
