// Start-up of the main window, the print options, the help messages and the skin. The step
// numbers are the ones the error report quotes; keep them as they are.
#include <string>

#include "app/Form1.h"
#include "app/StartupRules.h"
#include "common/PathRoutines.h"
#include "engine/Detection.h"
#include "forms/ErrorReport.h"
#include "forms/SettingsStore.h"
#include "forms/Skin.h"
#include "forms/Vendor.h"
#include "platform/PdfWriterPrinter.h"

namespace qm {

namespace {

// Names of the handlers, quoted in error reports next to a step number.
const std::string kFormLoadLocation = LocationOf("Form1", "Form_Load");
const std::string kHelpLocation = LocationOf("Form1", "PushButton8_Click");
const std::string kRouteHelpLocation = LocationOf("Form1", "PushButton9_Click");
const std::string kPauseHelpLocation = LocationOf("Form1", "PushButton11_Click");

constexpr const char* kPauseHelp =
    "Please use this feature to slow down the printing process if you are receiving errors in "
    "your physical printouts.";

}  // namespace

void Form1::Form_Load() {
  // Every step and test below runs under this guard with its number. Numbers may repeat, as 108
  // and 130 do.
  Guard guard(platform_.ui, kFormLoadLocation);
  FileSystem& files = platform_.files;
  Settings& store = platform_.settings;

  // The skin goes on before any other control is touched.
  guard.Step(100, [&] { ApplySkin(); });

  std::string cursor_file;
  if (guard.Test(102, [&] {
        // Application folder + separator + file name. The step's result only decides whether step
        // 104 runs.
        cursor_file = files.ApplicationFolder() + files.Separator() + kHandCursorFileName;
        return FileExists(files, cursor_file);
      })) {
    // Read here, once: a picture that cannot be read fails this step, and the pointer
    // handlers later show what was read without going back to the file.
    guard.Step(104, [&] {
      platform_.ui.LoadPicture(cursor_file);
      Form.SetMouseIcon(cursor_file);
    });
  }

  guard.Step(106,
             [&] { VisitHomePageSometimes(platform_.clock, platform_.shell, vendor::kHomePage); });

  // The sample list is built only when the snapshot setting is empty. The test and its step share
  // number 108.
  if (guard.Test(108, [&] {
        return GetSetting(store, settings::kSnapshot, settings::kSnapshotDefault).empty();
      })) {
    guard.Step(108, [&] { print_list.BuildSampleList(); });
  }

  // Caption, icon and title make three steps under the same number 130.
  guard.Step(130, [&] { Form.SetCaption(kMainCaption); });
  guard.Step(130, [&] {
    Form.SetIcon(files.ApplicationFolder() + files.Separator() + kApplicationIconFileName);
  });
  // The title is taken from the caption just set. It must be ready before step 156, whose message
  // box is captioned with it.
  guard.Step(130, [&] { state_.app_title = ApplicationTitle(Form.Caption()); });

  // Each option is restored on its own from its stored boolean text, or from the default when
  // nothing is stored.
  guard.Step(132, [&] {
    Option1.SetValue(
        TextToBoolean(GetSetting(store, settings::kOption1, settings::kOption1Default)));
  });
  guard.Step(134, [&] {
    Option2.SetValue(
        TextToBoolean(GetSetting(store, settings::kOption2, settings::kOption2Default)));
  });
  guard.Step(136, [&] {
    Option3.SetValue(
        TextToBoolean(GetSetting(store, settings::kOption3, settings::kOption3Default)));
  });
  guard.Step(138, [&] {
    Option4.SetValue(
        TextToBoolean(GetSetting(store, settings::kOption4, settings::kOption4Default)));
  });

  // This is the same rule as ApplyModeGroupRule. With neither route set, Frame2 keeps its current
  // state.
  if (guard.Test(140, [&] { return Option4.Value(); })) {
    guard.Step(142, [&] { Frame2.SetEnabled(false); });
  } else if (guard.Test(144, [&] { return Option3.Value(); })) {
    guard.Step(146, [&] { Frame2.SetEnabled(true); });
  }

  // The Outlook check runs only when the Outlook route was restored.
  if (guard.Test(148, [&] { return Option3.Value(); })) {
    guard.Step(150,
               [&] { IsOutlookInstalled(platform_.automation, platform_.ui, state_.app_title); });
  }

  guard.Step(152, [&] { ListView1.AddColumn(kListColumnHeading); });
  guard.Step(154, [&] { ListView1.SetColumnWidth(1, kListColumnWidthTwips); });

  // The PDF writer must appear among the installed printers under its exact name. If it doesn't, a
  // message says so, but start-up goes on.
  guard.Step(156, [&] {
    bool found = false;
    for (const std::string& name : platform_.printers.InstalledPrinters()) {
      if (name == kPdfWriterPrinterName) {
        found = true;
        break;
      }
    }
    if (!found) Message(PdfWriterMissingMessage());
  });

  // Printers fill the list before the pause text, the last step.
  guard.Step(158, [&] { FillPrinterList(); });
  guard.Step(160,
             [&] { Text2.SetText(GetSetting(store, settings::kText2, settings::kText2Default)); });
}

void Form1::Form_Unload() {
  // Nothing to save: every setting was written when it changed. A run going on stops at its
  // next wait, puts the default printer back and removes its private folder.
  closing_ = true;
}

// One click changes both buttons of the pair, so both values are saved. Option2_Click reuses this.
void Form1::Option1_Click() {
  SaveSetting(platform_.settings, settings::kOption1, BooleanText(Option1.Value()));
  SaveSetting(platform_.settings, settings::kOption2, BooleanText(Option2.Value()));
}

void Form1::Option2_Click() {
  Option1_Click();
}

void Form1::Option3_Click() {
  SaveSetting(platform_.settings, settings::kOption3, BooleanText(Option3.Value()));
  SaveSetting(platform_.settings, settings::kOption4, BooleanText(Option4.Value()));
  // Frame2 is updated after the new values are saved.
  ApplyModeGroupRule();
}

void Form1::Option4_Click() {
  Option3_Click();
}

// With neither option set, Frame2 is left as it is.
void Form1::ApplyModeGroupRule() {
  // The join options only mean something when printing through Outlook.
  if (Option4.Value()) {
    Frame2.SetEnabled(false);
  } else if (Option3.Value()) {
    Frame2.SetEnabled(true);
  }
}

void Form1::Combo1_Click() {
  // The position is saved, not the printer's name.
  SaveSetting(platform_.settings, settings::kCombo1, std::to_string(Combo1.ListIndex()));
}

void Form1::Text2_Change() {
  SaveSetting(platform_.settings, settings::kText2, Text2.Text());
}

void Form1::FillPrinterList() {
  // The default printer's name is read once, before the list fills.
  const std::string default_printer = platform_.printers.DefaultPrinterName();
  for (const std::string& name : platform_.printers.InstalledPrinters())
    Combo1.AddItem(name);
  // The stored value is a position: it may name another printer once printers come and go.
  if (!GetSetting(platform_.settings, settings::kCombo1).empty()) {
    // A stored position is applied only when the list has entries. Positions count from 0: a
    // stored "1" selects the second printer added.
    if (Combo1.ListCount() > 0) {
      Combo1.SetListIndex(TextToInteger16(GetSetting(platform_.settings, settings::kCombo1)));
    }
  } else if (!default_printer.empty()) {
    // Without a stored position, the default printer's name goes into the box's text.
    Combo1.SetText(default_printer);
  }
}

void Form1::OpenFiles(const std::vector<std::string>& paths) {
  // Nothing happens when there are no paths or no drop handler is attached.
  if (paths.empty() || !ListView1.OleDragDrop) return;
  // Command-line files go through the same handler as files dropped on the list.
  ListView1.OleDragDrop(DropData{true, paths});
}

void Form1::PushButton8_Click() {
  Guard guard(platform_.ui, kHelpLocation);
  guard.Step(100, [&] {
    // QUILLMERE_VERSION is joined to the literal next to it at compile time.
    Message(std::string("Quillmere " QUILLMERE_VERSION
                        "\r\n\r\nQuestions? Please contact Team Tarnwick at ") +
            vendor::kContactPage + "\r\n\r\n" +
            "You need MS Office Outlook installed to use this software.");
  });
}

void Form1::PushButton9_Click() {
  Guard guard(platform_.ui, kRouteHelpLocation);
  guard.Step(100, [&] {
    // The captions are read at click time, so the text always names the buttons as they are
    // labelled.
    Message("The '" + Option4.Caption() + "' option is recommended." + "\r\n\r\n" + "Please use '" +
            Option3.Caption() + "' option only if '" + Option4.Caption() + "' does not work.");
  });
}

void Form1::PushButton11_Click() {
  Guard guard(platform_.ui, kPauseHelpLocation);
  guard.Step(100, [&] { Message(kPauseHelp); });
}

void Form1::ApplySkin() {
  FileSystem& files = platform_.files;
  const char separator = files.Separator();
  const std::string skin_file =
      files.ApplicationFolder() + separator + kSkinFolder + separator + kSkinFileName;
  // A missing skin file, or a directory in its place, leaves the window unskinned.
  auto attributes = files.Attributes(skin_file);
  if (!attributes || (*attributes & attr::kDirectory) != 0) return;

  // Button backgrounds are set before the skin loads.
  SetButtonFaceBackgrounds(Form);
  SkinEngine& skin = platform_.skin;
  skin.LoadSkin(skin_file, "");
  // ORs 1 into the current apply options and keeps every bit already set.
  skin.SetApplyOptions(skin.ApplyOptions() | 1);
  skin.SetSwitch(5, true);
  skin.SetSwitch(10, true);
  // The window gets the skin last, once the file, options and switches are in place.
  skin.ApplyWindow(Form.Handle());
}

}  // namespace qm
