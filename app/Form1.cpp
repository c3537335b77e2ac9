// The main window's controls: their captions, places, grouping and the wiring of their events
// to the handlers.
#include "app/Form1.h"

#include "app/StartupRules.h"
#include "engine/StartPrinting.h"
#include "forms/SettingsStore.h"
#include "pdffolder/Form2.h"

namespace qm {

namespace {

// Copies every member of `p` except the settings, which become `settings`. Anything built from the
// result writes settings through that store.
Platform WithSettings(const Platform& p, Settings& settings) {
  return Platform{p.ui,        p.clock, settings,     p.registry, p.printers,
                  p.processes, p.shell, p.automation, p.files,    p.skin};
}

}  // namespace

// Members are built in declaration order, not in this list's order: settings_, then platform_,
// then Form and the controls, then print_list. So print_list receives a finished platform_ and
// existing controls.
Form1::Form1(const Platform& platform, AppState& state, WindowPresenter& presenter)
    : settings_(platform.settings, platform.ui, state, kMainCaption),
      platform_(WithSettings(platform, settings_)),
      Form("Form1"),
      print_list(platform_, state, Form, ListView1),
      state_(state),
      presenter_(presenter) {
  // Captions, places and design values are all set before any handler is attached.
  LayOutControls();
  WireEvents();
}

void Form1::LayOutControls() {
  Form.SetCaption(kMainCaption);
  // Twip rectangle, read as left, top, width and height.
  Form.SetGeometry({0, 0, 8040, 8925});

  // The rectangle is relative to the control's parent. Option2's {3105, 300, ...} is measured
  // inside Frame2. The full-width rows use 120 + 7800 + 120 = 8040, the form's width.
  struct Item {
    Control* control;
    const char* caption;
    TwipRect rect;
  };
  const Item items[] = {
      {&PushButton8, "Help", {120, 120, 7800, 405}},
      {&Frame5, "Print Option", {120, 4230, 7800, 1845}},
      {&Frame2, "Join Option", {600, 990, 6600, 700}},
      {&Option2, "Join all MSG files and then print", {3105, 300, 3120, 240}},
      {&Option1, "Print each MSG separately", {240, 300, 3015, 240}},
      {&Option4, "Print without Outlook installed (recommended)", {240, 300, 4695, 285}},
      {&Option3, "Print with Outlook installed", {240, 695, 3615, 285}},
      {&PushButton9, "?", {6480, 405, 700, 345}},
      {&Frame3, "Pause X Seconds Between Prints", {120, 6990, 7800, 795}},
      {&Text2, "", {225, 300, 4380, 345}},
      {&PushButton11, "What's this feature?", {4680, 300, 2880, 345}},
      {&Frame1, "Select Printer", {120, 6135, 7800, 800}},
      {&Combo1, "", {240, 300, 7320, 345}},
      {&ListView1, "", {120, 630, 6840, 2535}},
      {&CommonDialog1, "", {0, 0, 0, 0}},
      {&ProgressBar1, "", {120, 8410, 7800, 405}},
      {&PushButton3, "Move Up", {7080, 630, 840, 1200}},
      {&PushButton5, "Move Down", {7080, 1950, 840, 1200}},
      {&PushButton1, "Add MSG Files", {120, 3250, 3840, 405}},
      {&PushButton4, "Add All MSG Files In Folder", {4080, 3250, 3840, 405}},
      {&PushButton2, "Start Printing", {120, 7890, 7800, 405}},
      {&PushButton6, "Clear List", {120, 3760, 3840, 405}},
      {&PushButton7, "Load Sample/Example Files", {4080, 3760, 3840, 405}},
      {&SkinFramework1, "", {0, 0, 0, 0}},
  };
  // Controls are added to the form in the table's order, which follows the control order declared
  // in the header.
  for (const Item& item : items) {
    item.control->SetCaption(item.caption);
    item.control->SetGeometry(item.rect);
    Form.AddControl(item.control);
  }
  // These two have zero rectangles and stay hidden; they only hold their place among the controls.
  CommonDialog1.SetVisible(false);
  SkinFramework1.SetVisible(false);
  ProgressBar1.SetText("Progress Bar");

  // Two pairs, each registered in both directions: Option1/Option2 inside Frame2, and
  // Option3/Option4 inside Frame5.
  Option1.AddPartner(&Option2);
  Option2.AddPartner(&Option1);
  Option3.AddPartner(&Option4);
  Option4.AddPartner(&Option3);
  // The design state: mode "each separately" and the route without Outlook selected.
  Option1.SetValue(true);
  Option4.SetValue(true);

  ListView1.SetToolTip(
      "Drag and drop files here. Double-click item to remove it. Move | line to right and out "
      "of window to reveal full names.");
}

void Form1::WireEvents() {
  // The window's own handlers are Form1 methods.
  Form.Unload = [this] { Form_Unload(); };
  Option1.Click = [this] { Option1_Click(); };
  Option2.Click = [this] { Option2_Click(); };
  Option3.Click = [this] { Option3_Click(); };
  Option4.Click = [this] { Option4_Click(); };
  Combo1.Click = [this] { Combo1_Click(); };
  Text2.Change = [this] { Text2_Change(); };
  PushButton8.Click = [this] { PushButton8_Click(); };
  PushButton9.Click = [this] { PushButton9_Click(); };
  PushButton11.Click = [this] { PushButton11_Click(); };

  // The list commands go to print_list. Start Printing (PushButton2) stays with this window.
  PushButton1.Click = [this] { print_list.PushButton1_Click(); };
  PushButton2.Click = [this] { PushButton2_Click(); };
  PushButton3.Click = [this] { print_list.PushButton3_Click(); };
  PushButton4.Click = [this] { print_list.PushButton4_Click(); };
  PushButton5.Click = [this] { print_list.PushButton5_Click(); };
  PushButton6.Click = [this] { print_list.PushButton6_Click(); };
  PushButton7.Click = [this] { print_list.PushButton7_Click(); };

  ListView1.KeyDown = [this](int key, int shift) { print_list.ListView1_KeyDown(key, shift); };
  ListView1.DblClick = [this] { print_list.ListView1_DblClick(); };
  ListView1.MouseDown = [this](int b, int s, int x, int y) {
    print_list.ListView1_MouseDown(b, s, x, y);
  };
  ListView1.MouseUp = [this](int b, int s, int x, int y) {
    print_list.ListView1_MouseUp(b, s, x, y);
  };
  ListView1.ListMouseMove = [this](int b, int s, int x, int y) {
    print_list.ListView1_MouseMove(b, s, x, y);
  };
  ListView1.ItemClick = [this](int position) { print_list.ListView1_ItemClick(position); };
  // `effect` is passed by reference so the list handler can set the drop effect it reports back.
  ListView1.OleDragOver = [this](const DropData& data, int& effect) {
    print_list.ListView1_OLEDragOver(data, effect);
  };
  ListView1.OleDragDrop = [this](const DropData& data) { print_list.ListView1_OLEDragDrop(data); };

  // Pointer feedback: the arrow over the background and frames, the hand over push buttons.
  Form.MouseMove = [this] { ApplyPointerRule(Form, pointer::kDefault); };
  // Frames get the arrow too, so moving off a push button onto a frame drops the hand pointer.
  for (Control* frame : {&Frame1, &Frame2, &Frame3, &Frame5}) {
    frame->MouseMove = [this] { ApplyPointerRule(Form, pointer::kDefault); };
  }
  for (Control* button : {&PushButton1, &PushButton2, &PushButton3, &PushButton4, &PushButton5,
                          &PushButton6, &PushButton7, &PushButton8, &PushButton9, &PushButton11}) {
    // Each push button shows the custom pointer, the one Form_Load may load from the hand-cursor
    // file.
    button->MouseMove = [this] { ApplyPointerRule(Form, pointer::kCustom); };
  }
}

// Every message box the print run asks for is captioned with the application title from the shared
// state.
int Form1::Message(const std::string& text, int style) {
  return ShowMessage(platform_.ui, state_, text, style);
}

void Form1::PushButton2_Click() {
  // The window is busy for as long as the run goes on; a press during the run changes nothing.
  struct RunningWindow {
    // `window` is initialised before `before`, so `before` reads the running state ahead of
    // SetRunning(true) below.
    Window& window;
    bool before = window.Running();
    // The destructor puts back the earlier state rather than false. It runs whether StartPrinting
    // returns or throws.
    ~RunningWindow() { window.SetRunning(before); }
  } running{Form};
  Form.SetRunning(true);
  StartPrinting(*this, platform_, PrintBusy);
}

// The modal window decides the folder. It is kept in pdf_output_folder_ for the rest of this
// window's life.
std::string Form1::AskPdfOutputFolder() {
  Form2 form2(platform_, presenter_);
  form2.ShowModal();
  pdf_output_folder_ = form2.PdfOutputFolder();
  return pdf_output_folder_;
}

// Precedence: the folder chosen in this window, then the stored setting, then the desktop. With
// nothing chosen or stored, the test's platform gives "/home/user/Desktop" + '/'.
std::string Form1::KnownPdfOutputFolder() {
  if (!pdf_output_folder_.empty()) return pdf_output_folder_;
  const std::optional<std::string> stored = platform_.settings.GetSetting(
      settings::kApplication, settings::kSection, settings::kBackupPath);
  // An empty stored value counts as none, so it falls through to the desktop rather than the root.
  if (stored && !stored->empty()) return *stored;
  return platform_.shell.DesktopFolder() + platform_.files.Separator();
}

}  // namespace qm
