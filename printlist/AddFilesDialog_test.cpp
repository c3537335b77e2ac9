// The add-files dialog: its settings, the two result forms, the root repair, cancel and the
// too-many-files message.
#include <gtest/gtest.h>

#include "testing/PrintListTestSupport.h"

namespace qm {
namespace {

using testing_support::PrintListWindow;
using Entries = std::vector<std::string>;

void Answer(PrintListWindow& w, std::string result) {
  w.fake.ui.on_show_open = [result](const OpenFileDialogSettings&) { return result; };
}

TEST(AddFilesDialog, OpensWithTheDialogSettings) {
  PrintListWindow w;
  w.form.PushButton1.RaiseClick();
  // No answer is queued here; the test checks only the settings of the single dialog shown.
  ASSERT_EQ(w.fake.ui.open_dialogs.size(), 1u);
  const OpenFileDialogSettings& dialog = w.fake.ui.open_dialogs[0];
  EXPECT_EQ(dialog.file_name, "");
  // The open-dialog flag constant, compared as one combined number.
  EXPECT_EQ(dialog.flags, 0x00280201);
  EXPECT_EQ(dialog.title, "Add File(s) - Hold Ctrl to select multiple files");
  EXPECT_EQ(dialog.filter, "MSG Files (*.msg)|*.msg");
  EXPECT_EQ(dialog.max_file_size, 30000u);
}

TEST(AddFilesDialog, AddsWhatThePickedResultNames) {
  using namespace std::string_literals;
  struct Row {
    const char* name;
    std::string result;
    Entries expected;
  };
  // The three-file row checks that names are added in the dialog's order, not sorted. The root row
  // checks that the joined "//a.msg" is repaired to "/a.msg".
  const Row rows[] = {
      {"cancel", "", {}},
      {"one file, as returned", "/home/u/Mail/one.msg", {"/home/u/Mail/one.msg"}},
      {"three files in a folder",
       "/home/u/Mail\0c.msg\0a.msg\0b.msg"s,
       {"/home/u/Mail/c.msg", "/home/u/Mail/a.msg", "/home/u/Mail/b.msg"}},
      {"two files in the root folder", "/\0a.msg\0b.msg"s, {"/a.msg", "/b.msg"}},
      {"odd names stay as they are",
       "/m\0quote\"d.msg\0new\nline.msg\0caf\xC3\xA9?.msg"s,
       {"/m/quote\"d.msg", "/m/new\nline.msg", "/m/caf\xC3\xA9?.msg"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PrintListWindow w;
    Answer(w, row.result);
    w.form.PushButton1.RaiseClick();
    EXPECT_EQ(w.Entries(), row.expected);
    // No row may show the too-many-files message or an error report.
    EXPECT_TRUE(w.fake.ui.messages.empty());
  }
}

// Adding does not look for duplicates, so a path already listed is added a second time.
TEST(AddFilesDialog, PickingListedFilesAddsThemAgain) {
  PrintListWindow w;
  w.Fill({"/m/a.msg"});
  Answer(w, "/m/a.msg");
  w.form.PushButton1.RaiseClick();
  EXPECT_EQ(w.Entries(), (Entries{"/m/a.msg", "/m/a.msg"}));
}

TEST(AddFilesDialog, TooManyFilesShowsItsMessageAndAddsNothing) {
  PrintListWindow w;
  w.Fill({"/m/kept.msg"});
  // The loop stops once the answer is longer than the 30000 characters the dialog allows. The
  // handler then shows its message through Stop and adds none of the names, not even those that
  // would fit.
  std::string result = "/m";
  while (result.size() <= 30000)
    result += std::string(1, '\0') + "a-long-message-name.msg";
  Answer(w, result);
  w.form.PushButton1.RaiseClick();
  // The entry that was there before stays; nothing is cleared.
  EXPECT_EQ(w.Entries(), (Entries{"/m/kept.msg"}));
  ASSERT_EQ(w.fake.ui.messages.size(), 1u);
  EXPECT_EQ(w.fake.ui.messages[0].text,
            "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" "
            "button.");
  EXPECT_EQ(w.fake.ui.messages[0].caption, "Quillmere");
  EXPECT_EQ(w.fake.ui.messages[0].style, mb::kOkOnly);
}

// Any failure number other than the too-small buffer is reported with the step that called
// ShowOpen. The result then stays empty, so the handler ends as if the dialog were cancelled.
TEST(AddFilesDialog, OtherDialogFailuresAreReportedAtLine112) {
  PrintListWindow w;
  w.fake.ui.on_show_open = [](const OpenFileDialogSettings&) -> std::string {
    throw Failure(32755, "Dialog could not be shown");
  };
  w.form.PushButton1.RaiseClick();
  EXPECT_EQ(w.ReportedLines(), (std::vector<long>{112}));
  EXPECT_EQ(w.ReportedLocations(),
            (std::vector<std::string>{"in Veltrop2021/08/31.Form1.PushButton1_Click "}));
  EXPECT_TRUE(w.Entries().empty());
}

}  // namespace
}  // namespace qm
