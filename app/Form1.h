// The main window's logic: its controls, their events and the handlers behind them. Start-up,
// options and help are its own; the print list's handlers are the PrintList's, and Start
// Printing runs the print run with this window as its host.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/PrintHost.h"
#include "forms/AppState.h"
#include "forms/Controls.h"
#include "forms/SettingsStore.h"
#include "platform/Platform.h"
#include "printlist/PrintList.h"

namespace qm {

class Form1 : public PrintHost {
  // Made first, so that the print list and the windows this one opens get them too: the
  // platform with the settings store that reports a refused write instead of raising it.
  ReportingSettings settings_;
  Platform platform_;

 public:
  // `presenter` shows the windows this window opens (the PDF output folder window).
  Form1(const Platform& platform, AppState& state, WindowPresenter& presenter);
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  Platform& platform() { return platform_; }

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

  // ---- Start-up, closing, options, help, skin and pointers.
  void Form_Load();
  // Closing ends the process: a run going on stops at its next wait and cleans up; the binding
  // quits the application once no handler is running any more.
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
  // Files given on the command line (a file manager's "Open With"), after Form_Load: added to
  // the list exactly as a drop of them onto the list adds them.
  void OpenFiles(const std::vector<std::string>& paths);

  // The print list's handlers and drag state.
  PrintList print_list;

  // ---- The print run.
  void PushButton2_Click();
  bool PrintBusy = false;

  // Shows a plain message box (OK, no icon) captioned with the application title.
  int Message(const std::string& text, int style = mb::kOkOnly) override;

  // ---- The print run's host.
  int EntryCount() override { return ListView1.Count(); }
  std::string Entry(int position) override { return ListView1.Text(position); }
  std::string PrinterName() override { return Combo1.Text(); }
  bool OutlookRouteChosen() override { return Option3.Value(); }
  bool ConverterRouteChosen() override { return Option4.Value(); }
  bool SeparateModeChosen() override { return Option1.Value(); }
  bool JoinedModeChosen() override { return Option2.Value(); }
  std::string PauseText() override { return Text2.Text(); }
  ProgressBar& Progress() override { return ProgressBar1; }
  void SetPointer(int value) override { Form.SetMousePointer(value); }
  void Refresh() override { Form.Refresh(); }
  std::string AppTitle() override { return state_.app_title; }
  // Shows the PDF output folder window and gives the folder it held when it closed.
  std::string AskPdfOutputFolder() override;
  std::string KnownPdfOutputFolder() override;
  bool Interrupted() override { return closing_; }

 private:
  void WireEvents();
  void LayOutControls();

  AppState& state_;
  WindowPresenter& presenter_;
  // Set when the window closes; a run going on stops at its next wait.
  bool closing_ = false;
  // The PDF output folder last chosen, for as long as the window is open.
  std::string pdf_output_folder_;
};

}  // namespace qm
