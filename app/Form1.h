// The main window's logic: its controls, their events and the handlers behind them. The
// handlers are implemented beside the subsystem they belong to (start-up and options in app/,
// the print list in printlist/, the print run in engine/).
#pragma once

#include <optional>
#include <string>

#include "app/AppState.h"
#include "app/Controls.h"
#include "platform/Platform.h"

namespace qm {

class Form1 {
 public:
  Form1(const Platform& platform, AppState& state);
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  Platform& platform() { return platform_; }
  AppState& state() { return state_; }

  // ---- Controls, in the window's control order.
  Window Form;
  PushButton PushButton8{ControlKind::kPushButton, "PushButton8", &Form};
  Frame Frame5{ControlKind::kFrame, "Frame5", &Form};
  Frame Frame2{ControlKind::kFrame, "Frame2", &Frame5};
  OptionButton Option2{"Option2", &Frame2};
  OptionButton Option1{"Option1", &Frame2};
  OptionButton Option4{"Option4", &Frame5};
  OptionButton Option3{"Option3", &Frame5};
  PushButton PushButton9{ControlKind::kPushButton, "PushButton9", &Frame5};
  Frame Frame3{ControlKind::kFrame, "Frame3", &Form};
  TextBox Text2{"Text2", &Frame3};
  PushButton PushButton11{ControlKind::kPushButton, "PushButton11", &Frame3};
  Frame Frame1{ControlKind::kFrame, "Frame1", &Form};
  ComboBox Combo1{"Combo1", &Frame1};
  ListView ListView1{"ListView1", &Form};
  Control CommonDialog1{ControlKind::kCommonDialog, "CommonDialog1", &Form};
  ProgressBar ProgressBar1{"ProgressBar1", &Form};
  PushButton PushButton3{ControlKind::kPushButton, "PushButton3", &Form};
  PushButton PushButton5{ControlKind::kPushButton, "PushButton5", &Form};
  PushButton PushButton1{ControlKind::kPushButton, "PushButton1", &Form};
  PushButton PushButton4{ControlKind::kPushButton, "PushButton4", &Form};
  PushButton PushButton2{ControlKind::kPushButton, "PushButton2", &Form};
  PushButton PushButton6{ControlKind::kPushButton, "PushButton6", &Form};
  PushButton PushButton7{ControlKind::kPushButton, "PushButton7", &Form};
  Control SkinFramework1{ControlKind::kSkinFramework, "SkinFramework1", &Form};

  // ---- Start-up, closing, options, help, skin and pointers (app/).
  void Form_Load();
  // Closing ends the process; the binding quits the application after this returns.
  void Form_Unload();
  void Option1_Click();
  void Option2_Click();
  void Option3_Click();
  void Option4_Click();
  void Combo1_Click();
  void Text2_Change();
  void PushButton8_Click();
  void PushButton9_Click();
  void PushButton11_Click();
  void ApplyModeGroupRule();
  void FillPrinterList();
  void ApplySkin();
  // Pointer rule: sets the window's pointer to `value` unless it shows the hourglass.
  void ApplyPointerRule(int value);
  // True while the window shows the hourglass.
  bool IsBusy() const { return Form.MousePointer() == pointer::kHourglass; }

  // ---- The print list and every way to fill it (printlist/).
  void ListView1_KeyDown(int key_code, int shift);
  void ListView1_DblClick();
  void PushButton3_Click();
  void PushButton5_Click();
  void PushButton6_Click();
  void ListView1_MouseDown(int button, int shift, int x, int y);
  void ListView1_ItemClick(int position);
  void ListView1_MouseMove(int button, int shift, int x, int y);
  void ListView1_MouseUp(int button, int shift, int x, int y);
  void PushButton1_Click();
  void PushButton4_Click();
  void ListView1_OLEDragOver(const DropData& data, int& effect);
  void ListView1_OLEDragDrop(const DropData& data);
  void PushButton7_Click();
  void BuildSampleList();
  void LoadSampleFiles(ListView& list);
  bool ListContains(const std::string& text) const;

  // ---- Drag state of the list (print list).
  bool DragActive = false;
  // The dragged entry by identity, so it follows the entry through insertions and removals
  // and is known to be gone once the entry is removed.
  std::optional<ListView::EntryId> DragItem;
  std::optional<int> DragTarget;  // position of the entry under the pointer during one move
  // ---- end drag state

  // ---- The print run (engine/).
  void PushButton2_Click();
  bool PrintBusy = false;

  // Shows a plain message box (OK, no icon) captioned with the application title.
  int Message(const std::string& text, int style = mb::kOkOnly);

 private:
  void WireEvents();
  void LayOutControls();

  Platform platform_;
  AppState& state_;
};

}  // namespace qm
