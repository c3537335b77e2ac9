// The main window as the print run's host: it asks for the PDF output folder with its folder
// window, keeps its list commands idle while the run waits, and ends the run when it closes.
// The run itself is tested in engine/ with a host of its own.
#include "app/Form1.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/CommandLine.h"
#include "platform/PdfWriterPrinter.h"
#include "testing/FakePlatform.h"
#include "testing/FakeWindowPresenter.h"

namespace qm {
namespace {

using ::testing::ElementsAre;

class Form1PrintRunTest : public ::testing::Test {
 protected:
  Form1PrintRunTest() {
    fake.processes.resources[{kConverterResourceType, kConverterResourceId}] = {1};
    fake.registry.classes_root[kWordPadServerKey] = "/opt/quillmere/quillmere-rtfprint";
    fake.files.AddFolder("/tmp");
    fake.files.AddFolder("/home/user/Desktop");
    fake.processes.on_start = [this](const std::string& line) {
      const std::vector<std::string> argv = SplitCommandLine(line);
      if (argv[0].ends_with("/MSG2RTF")) {
        fake.files.AddFile(argv[2], "{\\rtf1}");
      } else {
        ++printouts;
      }
      return 0;
    };
    state.app_title = "Quillmere";
    form.Combo1.AddItem("Office Laser");
    form.Combo1.AddItem(kPdfWriterPrinterName);
    form.Combo1.SetListIndex(0);
    for (const char* path : {"/mail/a.msg", "/mail/b.msg"}) {
      fake.files.AddFile(path, "msg");
      form.ListView1.Add(path);
    }
  }

  fake::FakePlatform fake;
  AppState state;
  fake::FakeWindowPresenter presenter{fake.log};
  Form1 form{fake.Bundle(), state, presenter};
  int printouts = 0;
};

TEST_F(Form1PrintRunTest, ThePdfWriterShowsTheFolderWindowBeforeAnythingPrints) {
  form.Combo1.SetListIndex(1);
  fake.log.clear();
  form.PushButton2_Click();
  const auto modal = std::find(fake.log.begin(), fake.log.end(), "show modal Form2");
  const auto first_start = std::find_if(fake.log.begin(), fake.log.end(),
                                        [](const auto& e) { return e.starts_with("start "); });
  ASSERT_NE(modal, fake.log.end());
  EXPECT_LT(modal, first_start);
  EXPECT_EQ(printouts, 2);
}

// Switched to the PDF writer after the run started, the run writes where the application knows:
// the folder chosen earlier while the window is open, else the remembered one, else the desktop.
TEST_F(Form1PrintRunTest, ARunSwitchedToThePdfWriterUsesTheApplicationsFolder) {
  const std::string armed = "registry Software\\Tarnwick PDF Writer\\OutputFile=";
  auto switch_at_b = [&] {
    fake.ui.on_do_events = [&] {
      if (form.ProgressBar1.Text() == "Processing: b.msg") form.Combo1.SetListIndex(1);
    };
  };
  // Nothing chosen or remembered: the desktop folder.
  switch_at_b();
  form.PushButton2_Click();
  EXPECT_THAT(fake.LogOf(armed), ElementsAre(armed + "/home/user/Desktop/b.pdf"));
  // Remembered from an earlier start.
  fake.settings.SaveSetting(settings::kApplication, settings::kSection, settings::kBackupPath,
                            "/saved/");
  fake.files.AddFolder("/saved");
  fake.log.clear();
  form.Combo1.SetListIndex(0);
  switch_at_b();
  form.PushButton2_Click();
  EXPECT_THAT(fake.LogOf(armed), ElementsAre(armed + "/saved/b.pdf"));
  // Chosen in this window by an earlier run: kept for the rest of the window's life.
  fake.ui.on_do_events = nullptr;
  presenter.on_show_modal = [](Window& window) {
    fake::FakeWindowPresenter::TextBoxOf(window, "txtBackupPath").SetText("/chosen/");
  };
  fake.files.AddFolder("/chosen");
  form.Combo1.SetListIndex(1);
  form.PushButton2_Click();
  fake.settings.SaveSetting(settings::kApplication, settings::kSection, settings::kBackupPath,
                            "/saved/");  // the window's choice wins over what is remembered
  fake.log.clear();
  form.Combo1.SetListIndex(0);
  switch_at_b();
  form.PushButton2_Click();
  EXPECT_THAT(fake.LogOf(armed), ElementsAre(armed + "/chosen/b.pdf"));
}

// With the folder text emptied, PDFs go to the folder the window shows when nothing is set,
// not to the file system's root.
TEST_F(Form1PrintRunTest, AnEmptiedPdfFolderMeansTheDesktopFolder) {
  form.ListView1.Remove(2);
  form.Combo1.SetListIndex(1);
  presenter.on_show_modal = [](Window& window) {
    fake::FakeWindowPresenter::TextBoxOf(window, "txtBackupPath").SetText("");
  };
  form.PushButton2_Click();
  const std::string armed = "registry Software\\Tarnwick PDF Writer\\OutputFile=";
  EXPECT_THAT(fake.LogOf(armed), ElementsAre(armed + "/home/user/Desktop/a.pdf"));
}

// While the run waits the window answers, but Start Printing and Clear List do nothing.
TEST_F(Form1PrintRunTest, WhileTheRunWaitsStartPrintingAndClearListDoNothing) {
  int presses = 0;
  fake.ui.on_do_events = [&] {
    if (!form.PrintBusy) return;
    ++presses;
    form.PushButton2.RaiseClick();
    form.PushButton6.RaiseClick();  // Clear List
  };
  form.PushButton2_Click();
  EXPECT_GT(presses, 0);
  EXPECT_EQ(printouts, 2);
  EXPECT_EQ(form.ListView1.Count(), 2);
  EXPECT_EQ(fake.LogOf("save default printer").size(), 1u);
  EXPECT_FALSE(form.PrintBusy);
}

// A folder import while the run waits puts the pointer back when it ends, but the run goes
// on: the list commands stay idle until it ends, and every entry still prints.
TEST_F(Form1PrintRunTest, AFolderImportDuringTheRunLeavesTheRunBusy) {
  fake.files.AddFolder("/more");
  fake.files.AddFile("/more/c.msg", "msg");
  fake.ui.input_answers = {"msg"};
  fake.ui.folder_answers = {"/more"};
  bool imported = false;
  fake.ui.on_do_events = [&] {
    if (!form.PrintBusy) return;
    const bool waiting = !fake.log.empty() && fake.log.back().starts_with("sleep ");
    if (!imported && waiting && form.ProgressBar1.Text() == "Processing: a.msg") {
      imported = true;
      form.PushButton4.RaiseClick();  // Add folder
    } else if (imported) {
      form.PushButton6.RaiseClick();  // Clear List
    }
  };
  form.PushButton2_Click();
  EXPECT_TRUE(imported);
  EXPECT_EQ(form.ListView1.Count(), 3);
  EXPECT_EQ(printouts, 2);  // the run's end was fixed when it started
  EXPECT_THAT(fake.LogOf("message: "), ElementsAre("message: Done."));
  EXPECT_EQ(form.Form.MousePointer(), pointer::kDefault);
  EXPECT_FALSE(IsBusy(form.Form));
}

TEST_F(Form1PrintRunTest, ClosingTheWindowEndsTheRunAndPutsThePrinterBack) {
  fake.printers.default_printer = "Home Inkjet";
  fake.printers.printers.push_back("Home Inkjet");
  fake.ui.on_do_events = [&] {
    if (form.ProgressBar1.Text() == "Processing: b.msg") form.Form.Unload();
  };
  form.PushButton2_Click();
  EXPECT_EQ(printouts, 1);
  EXPECT_EQ(fake.log.back(), "restore default printer Home Inkjet");
  EXPECT_TRUE(fake.LogOf("message: Done.").empty());
  EXPECT_FALSE(form.PrintBusy);
}

}  // namespace
}  // namespace qm
