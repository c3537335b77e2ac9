// The print list's handlers: every way of filling, ordering and emptying the list, and the
// drag state of the list. The main window owns the list control and its window; this object
// works on them and its handlers keep the names of the events they answer.
#pragma once

#include <optional>
#include <string>

#include "forms/AppState.h"
#include "forms/Controls.h"
#include "platform/Platform.h"

namespace qm {

class PrintList {
 public:
  // `form` is the window that holds the list (its pointer marks it busy; its handle owns the
  // dialogs); `list` is the print list itself.
  PrintList(const Platform& platform, const AppState& state, Window& form, ListView& list);
  PrintList(const PrintList&) = delete;
  PrintList& operator=(const PrintList&) = delete;

  // Removal, ordering and dragging inside the list (PrintListEditing.cpp).
  void ListView1_KeyDown(int key_code, int shift);
  void ListView1_DblClick();
  void PushButton3_Click();  // Move Up
  void PushButton5_Click();  // Move Down
  void PushButton6_Click();  // Clear List
  void ListView1_MouseDown(int button, int shift, int x, int y);
  void ListView1_ItemClick(int position);
  void ListView1_MouseMove(int button, int shift, int x, int y);
  void ListView1_MouseUp(int button, int shift, int x, int y);
  bool ListContains(const std::string& text) const;

  // Add MSG Files (AddFilesDialog.cpp).
  void PushButton1_Click();
  // Add All MSG Files In Folder, and files and folders dropped on the list (FolderImport.cpp).
  void PushButton4_Click();
  void ListView1_OLEDragOver(const DropData& data, int& effect);
  void ListView1_OLEDragDrop(const DropData& data);
  // Load Sample/Example Files, and the stored sample list built at start-up (SampleFiles.cpp).
  void PushButton7_Click();
  void BuildSampleList();
  void LoadSampleFiles(ListView& list);

  // ---- Drag state of the list.
  bool DragActive = false;
  // The dragged entry by identity, so it follows the entry through insertions and removals
  // and is known to be gone once the entry is removed.
  std::optional<ListView::EntryId> DragItem;
  std::optional<int> DragTarget;  // position of the entry under the pointer during one move
                                  // ---- end drag state

 private:
  // A plain message box (OK, no icon) captioned with the application title.
  int Message(const std::string& text, int style = mb::kOkOnly);

  Platform platform_;
  const AppState& state_;
  // The main window's controls, under the names its handlers have always used.
  Window& Form;
  ListView& ListView1;
};

}  // namespace qm
