// The PDF output folder window: load, browse, OK, closing and the text box's handlers.
#include "pdffolder/Form2.h"

#include "common/PathRoutines.h"
#include "forms/ErrorReport.h"
#include "forms/SettingsStore.h"
#include "forms/Skin.h"
#include "text/Utf8.h"

namespace qm {

namespace {

constexpr const char* kCaption = "Quillmere";
constexpr const char* kFrameCaption = "Save PDF Files To This Folder";
constexpr const char* kBrowseCaption = "...";
constexpr const char* kOkCaption = "OK";
constexpr const char* kPickerTitle = "Please select folder:";

}  // namespace

Form2::Form2(const Platform& platform, WindowPresenter& presenter)
    : platform_(platform), presenter_(presenter) {
  struct Item {
    Control* control;
    const char* caption;
    TwipRect rect;
  };
  const Item items[] = {
      {&Frame1, kFrameCaption, {120, 120, 6840, 855}},
      {&txtBackupPath, "", {240, 360, 5760, 345}},
      {&PushButton2, kBrowseCaption, {6120, 360, 600, 345}},
      {&PushButton1, kOkCaption, {5160, 1095, 1800, 405}},
      {&Picture1, "", {120, 1095, 480, 405}},
      {&WebBrowser2, "", {720, 1095, 300, 300}},
  };
  Form.SetGeometry({0, 0, 7200, 2100});
  for (const Item& item : items) {
    item.control->SetCaption(item.caption);
    item.control->SetGeometry(item.rect);
    Form.AddControl(item.control);
  }
  // Parts of the layout without behaviour; nothing to show on this platform.
  WebBrowser2.SetVisible(false);

  txtBackupPath.Change = [this] { txtBackupPath_Change(); };
  txtBackupPath.GotFocus = [this] { txtBackupPath_GotFocus(); };
  PushButton1.Click = [this] { PushButton1_Click(); };
  PushButton2.Click = [this] { PushButton2_Click(); };
  Form.MouseMove = [this] { ApplyPointerRule(Form, pointer::kDefault); };
  Frame1.MouseMove = [this] { ApplyPointerRule(Form, pointer::kDefault); };
  PushButton1.MouseMove = [this] { ApplyPointerRule(Form, pointer::kCustom); };
  PushButton2.MouseMove = [this] { ApplyPointerRule(Form, pointer::kCustom); };
  Form.Unload = [this] { Unload(); };
  // Without a window on screen, closing is just the closing steps; the binding replaces this.
  Form.close_requested = [this] { Unload(); };
}

void Form2::ShowModal() {
  Form_Load();
  presenter_.ShowModal(Form);
  Unload();
}

void Form2::Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  Form_QueryUnload();
}

void Form2::Form_Load() {
  Guard guard(platform_.ui, LocationOf("Form2", "Form_Load"));
  guard.Step(100, [&] { SetButtonFaceBackgrounds(Form); });
  // The window icon is the application's own, which every window of ours gets by default.
  guard.Step(102, [&] { Form.SetCaption(kCaption); });
  const char separator = platform_.files.Separator();
  std::string cursor;
  if (guard.Test(104, [&] {
        cursor = platform_.files.ApplicationFolder() + separator + kHandCursorFileName;
        return FileExists(platform_.files, cursor);
      })) {
    guard.Step(106, [&] {
      platform_.ui.LoadPicture(cursor);
      Form.SetMouseIcon(cursor);
    });
  }
  guard.Step(108, [&] {
    std::optional<std::string> stored = platform_.settings.GetSetting(
        settings::kApplication, settings::kSection, settings::kBackupPath);
    txtBackupPath.SetText(stored ? *stored : platform_.shell.DesktopFolder() + separator);
  });
}

void Form2::PushButton2_Click() {
  Guard guard(platform_.ui, LocationOf("Form2", "PushButton2_Click"));
  const char separator = platform_.files.Separator();
  std::string path;
  guard.Step(100, [&] { path = platform_.ui.BrowseForFolder(Form.Handle(), kPickerTitle, ""); });
  if (guard.Test(102, [&] { return path.empty(); })) return;
  guard.Step(104, [&] { path += separator; });
  // A network path keeps its leading pair; POSIX has no network paths, so it always collapses.
  const std::string network_prefix(2, separator);
  if (guard.Test(106,
                 [&] { return separator != '\\' || path.compare(0, 2, network_prefix) != 0; })) {
    guard.Step(108, [&] { path = CollapseBackslashes(path, separator); });
  }
  guard.Step(110, [&] { txtBackupPath.SetText(path); });
}

void Form2::PushButton1_Click() {
  Guard guard(platform_.ui, LocationOf("Form2", "PushButton1_Click"));
  guard.Step(100, [&] { Form.Close(); });
}

void Form2::Form_QueryUnload() {
  Guard guard(platform_.ui, LocationOf("Form2", "Form_QueryUnload"));
  guard.Step(100, [&] {
    std::string folder = txtBackupPath.Text();
    // An emptied folder text would put the PDFs at the file system's root: they go where the
    // window points when nothing is set, the desktop folder.
    if (folder.empty()) folder = platform_.shell.DesktopFolder() + platform_.files.Separator();
    pdf_output_folder_ = folder;
  });
}

void Form2::txtBackupPath_Change() {
  SaveSetting(platform_.settings, settings::kBackupPath, txtBackupPath.Text());
}

void Form2::txtBackupPath_GotFocus() {
  txtBackupPath.SetSelection(0, static_cast<int>(utf8::CharacterCount(txtBackupPath.Text())));
}

}  // namespace qm
