// The PDF output folder window: its default folder, the picker rules and the close.
#include "pdffolder/Form2.h"

#include <gtest/gtest.h>

#include "testing/FakePlatform.h"
#include "testing/FakeWindowPresenter.h"

namespace qm {
namespace {

// Members are built in declaration order, so the fake platform exists before the presenter takes
// its log and before the form takes the bundle. Each test gets a fresh set, with nothing stored
// and no cursor file.
class Form2Test : public ::testing::Test {
 protected:
  fake::FakePlatform fake;
  fake::FakeWindowPresenter presenter{fake.log};
  Form2 form{fake.Bundle(), presenter};
};

// With no stored "Backup Path", the load takes the fake shell's desktop folder and adds a
// separator, because DesktopFolder returns it without one. It both shows that folder and saves it.
TEST_F(Form2Test, FirstUseShowsAndSavesTheDesktopFolder) {
  form.Form_Load();
  EXPECT_EQ(form.txtBackupPath.Text(), "/home/user/Desktop/");
  EXPECT_EQ(fake.settings.Get("Backup Path"), "/home/user/Desktop/");
  EXPECT_EQ(form.Form.Caption(), "Quillmere");
  EXPECT_EQ(form.Frame1.Caption(), "Save PDF Files To This Folder");
  EXPECT_EQ(form.PushButton2.Caption(), "...");
  EXPECT_EQ(form.PushButton1.Caption(), "OK");
  EXPECT_TRUE(form.Form.MouseIcon().empty());  // no cursor file: standard pointers
}

// A stored folder wins over the desktop. A cursor file in the application folder becomes the
// window's mouse icon.
TEST_F(Form2Test, LoadTakesTheStoredFolderAndTheHandCursor) {
  fake.settings.Set("Backup Path", "/srv/pdf/");
  fake.files.AddFile("/opt/quillmere/HAND-M.CUR");
  form.Form_Load();
  EXPECT_EQ(form.txtBackupPath.Text(), "/srv/pdf/");
  EXPECT_EQ(form.Form.MouseIcon(), "/opt/quillmere/HAND-M.CUR");
}

// The cursor is read through LoadPicture exactly once. When it cannot be read, one message carries
// the Invalid picture description and the failing step's number. The icon stays empty, and the
// rest of the load still runs.
TEST_F(Form2Test, TheHandCursorIsReadAtLoadAndAnUnreadableOneFailsStep106) {
  fake.files.AddFile("/opt/quillmere/HAND-M.CUR");
  fake.ui.unreadable_pictures.push_back("/opt/quillmere/HAND-M.CUR");
  form.Form_Load();
  EXPECT_EQ(fake.ui.loaded_pictures, std::vector<std::string>{"/opt/quillmere/HAND-M.CUR"});
  ASSERT_EQ(fake.ui.messages.size(), 1u);
  EXPECT_NE(fake.ui.messages[0].text.find("Invalid picture"), std::string::npos);
  EXPECT_NE(fake.ui.messages[0].text.find("in Veltrop2021/08/31.Form2.Form_Load at line 106"),
            std::string::npos);
  EXPECT_TRUE(form.Form.MouseIcon().empty());
  EXPECT_EQ(form.txtBackupPath.Text(), "/home/user/Desktop/");  // the load went on
}

// When the desktop folder is unknown, the failure is reported once and the text box is left empty
// rather than filled with a guess.
TEST_F(Form2Test, AnUnknownDesktopIsReportedAndTheWindowStillLoads) {
  fake.shell.fail_desktop = true;
  form.Form_Load();
  ASSERT_EQ(fake.ui.messages.size(), 1u);
  EXPECT_NE(fake.ui.messages[0].text.find("in Veltrop2021/08/31.Form2.Form_Load at line 108"),
            std::string::npos);
  EXPECT_EQ(form.txtBackupPath.Text(), "");
}

// Cases for the folder picker's answer. A separator is added except at a root, doubled separators
// collapse, and a cancel (empty answer) keeps the text. Setting the text already stores it, so the
// stored value equals the expected text in every case.
TEST_F(Form2Test, PickerResults) {
  struct Case {
    std::string chosen;
    std::string expected;
  };
  const Case cases[] = {
      {"/srv/pdf", "/srv/pdf/"},
      {"/", "/"},                   // the root keeps one separator
      {"//srv//pdf", "/srv/pdf/"},  // no network paths here: collapsed
      {"", "/before/"},             // cancelled: unchanged
  };
  for (const Case& c : cases) {
    // This reset gives every case the same starting text and stored value.
    form.txtBackupPath.SetText("/before/");
    // One queued answer for each click, so every case opens the chooser once.
    fake.ui.folder_answers = {c.chosen};
    form.PushButton2_Click();
    EXPECT_EQ(form.txtBackupPath.Text(), c.expected) << c.chosen;
    EXPECT_EQ(fake.settings.Get("Backup Path"), c.expected);
  }
  EXPECT_EQ(fake.ui.folder_titles.back(), "Please select folder:");
}

// An empty text is stored as empty. The folder the form reports then falls back to the desktop,
// not to "/".
TEST_F(Form2Test, EveryCloseTakesTheTextAndAnEmptyOneMeansTheDesktop) {
  form.Form_Load();
  form.txtBackupPath.SetText("");
  EXPECT_EQ(fake.settings.Get("Backup Path"), "");
  form.PushButton1.RaiseClick();  // OK closes the window
  EXPECT_TRUE(form.Unloaded());
  // Not the file system's root: the folder the window shows when nothing is set.
  EXPECT_EQ(form.PdfOutputFolder(), "/home/user/Desktop/");
  EXPECT_EQ(fake.settings.Get("Backup Path"), "");

  Form2 other(fake.Bundle(), presenter);
  // This hook runs while the second window is shown modally and stands in for the user typing. The
  // form must still read the text when the window is closed without OK.
  presenter.on_show_modal = [](Window& shown) {
    fake::FakeWindowPresenter::TextBoxOf(shown, "txtBackupPath").SetText("/typed/");
  };
  other.ShowModal();  // closed by other means than OK
  EXPECT_EQ(other.PdfOutputFolder(), "/typed/");
}

// "/srv/pdf/Grüße/" has 15 characters but 17 UTF-8 bytes, so the selection length is counted in
// characters. A move over OK sets the custom pointer and a move over the frame sets the default
// one, but a busy hourglass is never replaced by a move.
TEST_F(Form2Test, FocusSelectsAllAndPointersFollowTheRule) {
  form.txtBackupPath.SetText("/srv/pdf/Grüße/");
  form.txtBackupPath.GotFocus();
  EXPECT_EQ(form.txtBackupPath.SelStart(), 0);
  EXPECT_EQ(form.txtBackupPath.SelLength(), 15);
  form.PushButton1.RaiseMouseMove();
  EXPECT_EQ(form.Form.MousePointer(), pointer::kCustom);
  form.Frame1.RaiseMouseMove();
  EXPECT_EQ(form.Form.MousePointer(), pointer::kDefault);
  form.Form.SetMousePointer(pointer::kHourglass);
  form.PushButton2.RaiseMouseMove();
  EXPECT_EQ(form.Form.MousePointer(), pointer::kHourglass);
}

}  // namespace
}  // namespace qm
