// Editing the print list in place: removal by Delete or double-click, Move Up, Move Down,
// Clear List and reordering by dragging an entry with the mouse.
#include "forms/ErrorReport.h"
#include "printlist/PrintList.h"

namespace qm {

namespace {

// Key code compared in ListView1_KeyDown; every other key is ignored.
constexpr int kDeleteKey = 46;
// Screen rows (pixels from the top of the screen) above and below which a drag scrolls.
constexpr int kScrollUpBelowRow = 305;
// The comparisons are strict, so a cursor exactly on either row does not scroll.
constexpr int kScrollDownAboveRow = 364;
// Joined onto the application folder each time an entry is clicked.
constexpr const char* kDragIconName = "drag.ico";

Failure NoSelectedEntry() {
  return Failure(err::kObjectVariableNotSet, "Object variable or With block variable not set");
}

// Positions are 1-based; with no selection the failure is raised, and a Guard step reports it
// under its own number.
int SelectedOrFail(const ListView& list) {
  std::optional<int> position = list.SelectedPosition();
  if (!position) throw NoSelectedEntry();
  return *position;
}

}  // namespace

// Linear scan with exact, case-sensitive comparison; duplicates in the list are not prevented
// here.
bool PrintList::ListContains(const std::string& text) const {
  for (const std::string& entry : ListView1.Items()) {
    if (entry == text) return true;
  }
  return false;
}

// A busy, empty or unselected list is left alone with no message, unlike the buttons' guarded
// steps.
void PrintList::ListView1_KeyDown(int key_code, int) {
  if (key_code != kDeleteKey) return;
  if (IsBusy(Form) || ListView1.Count() == 0) return;
  if (std::optional<int> selected = ListView1.SelectedPosition()) ListView1.Remove(*selected);
}

void PrintList::ListView1_DblClick() {
  if (IsBusy(Form) || ListView1.Count() == 0) return;
  if (std::optional<int> selected = ListView1.SelectedPosition()) ListView1.Remove(*selected);
}

// Trace for p = 3 of five: a copy inserted at 2 pushes the original to 4, hence Remove(p + 1);
// then 2 is selected and shown. The p < 2 test also stops on p = 0, left by a failed 104, after
// only focusing.
void PrintList::PushButton3_Click() {
  Guard g(platform_.ui, LocationOf("Form1", "PushButton3_Click"));
  if (g.Test(100, [&] { return IsBusy(Form); })) return;
  if (g.Test(102, [&] { return ListView1.Count() == 0; })) return;
  int p = 0;
  g.Step(104, [&] { p = SelectedOrFail(ListView1); });
  if (g.Test(106, [&] { return p < 2; })) {
    g.Step(118, [&] { ListView1.SetFocus(); });
    return;
  }
  g.Step(108, [&] { ListView1.Insert(p - 1, ListView1.Text(SelectedOrFail(ListView1))); });
  g.Step(110, [&] { ListView1.Remove(p + 1); });
  g.Step(112, [&] { ListView1.Select(p - 1); });
  g.Step(114, [&] { ListView1.EnsureVisible(p - 1); });
  g.Step(116, [&] { ListView1.SetFocus(); });
}

// Trace for p = 2: the copy goes in at 4, below the original, so the original stays at p and is
// removed there, leaving the moved text at 3. p = 0 from a failed 104 passes 106 and runs the
// later steps with 0.
void PrintList::PushButton5_Click() {
  Guard g(platform_.ui, LocationOf("Form1", "PushButton5_Click"));
  if (g.Test(100, [&] { return IsBusy(Form); })) return;
  if (g.Test(102, [&] { return ListView1.Count() == 0; })) return;
  int p = 0;
  g.Step(104, [&] { p = SelectedOrFail(ListView1); });
  if (g.Test(106, [&] { return p >= ListView1.Count(); })) {
    g.Step(118, [&] { ListView1.SetFocus(); });
    return;
  }
  g.Step(108, [&] { ListView1.Insert(p + 2, ListView1.Text(SelectedOrFail(ListView1))); });
  g.Step(110, [&] { ListView1.Remove(p); });
  g.Step(112, [&] { ListView1.Select(p + 1); });
  g.Step(114, [&] { ListView1.EnsureVisible(p + 1); });
  g.Step(116, [&] { ListView1.SetFocus(); });
}

void PrintList::PushButton6_Click() {
  Guard g(platform_.ui, LocationOf("Form1", "PushButton6_Click"));
  // Empties the list without asking; while busy nothing changes and nothing is reported.
  g.Step(100, [&] {
    if (!IsBusy(Form)) ListView1.Clear();
  });
}

// Any press arms the drag, keeping whatever entry the last item click recorded.
void PrintList::ListView1_MouseDown(int, int, int, int) {
  DragActive = true;
}

void PrintList::ListView1_ItemClick(int) {
  FileSystem& files = platform_.files;
  ListView1.SetMouseIcon(files.ApplicationFolder() + files.Separator() + kDragIconName);
  ListView1.SetMousePointer(pointer::kCustom);
  ListView1.SetOleDragMode(0);
  std::optional<int> selected = ListView1.SelectedPosition();
  // Records the entry by identity, or none when nothing is selected.
  DragItem = selected ? std::optional<ListView::EntryId>(ListView1.IdAt(*selected)) : std::nullopt;
}

void PrintList::ListView1_MouseMove(int, int, int x, int y) {
  // Runs on every move, dragging or not; under the busy rule the hourglass stays.
  ApplyPointerRule(Form, pointer::kDefault);
  if (!DragActive) return;
  DragTarget = ListView1.HitTest(x, y);
  // An entry removed since it was clicked is gone for the drag: nothing moves.
  std::optional<int> item = DragItem ? ListView1.PositionOf(*DragItem) : std::nullopt;
  // Equal texts are not exchanged, so passing over a duplicate, or over the dragged entry itself,
  // does nothing.
  if (DragTarget && item && ListView1.Text(*DragTarget) != ListView1.Text(*item)) {
    const int target = *DragTarget;
    const std::string dragged = ListView1.Text(*item);
    ListView1.SetText(*item, ListView1.Text(target));
    ListView1.SetText(target, dragged);
    ListView1.Select(target);
    // Only texts were exchanged, so the dragged text now sits in the target's entry; following
    // that entry makes the next move exchange from the new place, walking the text along row by
    // row.
    DragItem = ListView1.IdAt(target);

    const int screen_y = platform_.ui.CursorScreenY();
    // The bounds keep the neighbour brought into view within 1..Count.
    if (screen_y < kScrollUpBelowRow && target > 1) {
      ListView1.EnsureVisible(target - 1);
    } else if (screen_y > kScrollDownAboveRow && target + 1 <= ListView1.Count()) {
      ListView1.EnsureVisible(target + 1);
    }
  }
  DragTarget.reset();
}

// Disarms the drag but keeps DragItem, so a later press with no item click reuses it.
void PrintList::ListView1_MouseUp(int, int, int, int) {
  DragActive = false;
  ListView1.SetMousePointer(pointer::kArrow);
}

}  // namespace qm
