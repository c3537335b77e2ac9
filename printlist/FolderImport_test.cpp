// Folder import and drops on the in-memory file system: the prompt and its setting, the
// folder choice, the busy pointer, the file rules, the order and the root repair.
#include <gtest/gtest.h>

#include "testing/PrintListTestSupport.h"

namespace qm {
namespace {

using testing_support::PrintListWindow;
using Entries = std::vector<std::string>;

// The same text the handler shows, so a change to either must be made in both.
constexpr const char* kPrompt =
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc "
    "files, etc.)";

// Each test gets a fresh window, and `files` refers to that window's in-memory file system.
struct ImportFixture : ::testing::Test {
  PrintListWindow w;
  fake::FakeFileSystem& files = w.fake.files;

  // Queues one answer for the extension prompt and one for the folder chooser, then clicks the
  // button. Both are taken in that order.
  void Import(const std::string& extension, const std::string& folder) {
    w.fake.ui.input_answers.push_back(extension);
    w.fake.ui.folder_answers.push_back(folder);
    w.form.PushButton4.RaiseClick();
  }
  // R with subfolders A and B, A holding A1; one message in each.
  void MakeTree() {
    files.AddFolder("/r");
    files.AddFolder("/r/A");
    files.AddFolder("/r/A/A1");
    files.AddFolder("/r/B");
    for (const char* path :
         {"/r/r.msg", "/r/A/a.msg", "/r/A/A1/a1.msg", "/r/B/b.msg", "/r/B/notes.txt"}) {
      files.AddFile(path);
    }
  }
};

// The walk lists /r first, then its subfolders A and B, and only then A's subfolder A1. The
// recursive expansion appends A1 after the folders of its level, so the files come folder by
// folder in that breadth-first order.
TEST_F(ImportFixture, AddsFolderByFolderInWalkOrder) {
  MakeTree();
  Import("msg", "/r");
  EXPECT_EQ(w.Entries(), (Entries{"/r/r.msg", "/r/A/a.msg", "/r/B/b.msg", "/r/A/A1/a1.msg"}));
  EXPECT_EQ(w.fake.ui.prompts, (std::vector<std::string>{kPrompt}));
  EXPECT_EQ(w.fake.ui.folder_titles, (std::vector<std::string>{"Please select folder:"}));
  EXPECT_EQ(w.fake.settings.Get("Extension"), "msg");
  EXPECT_EQ(w.fake.settings.Get("LastFolder"), "/r");
  EXPECT_TRUE(w.fake.ui.messages.empty());
}

TEST_F(ImportFixture, TheExtensionPicksThePattern) {
  MakeTree();
  struct Row {
    const char* extension;
    Entries expected;
  };
  // "*" becomes the pattern "*.*", which also takes notes.txt. "MSG" matches the lower-case files,
  // so this listing matches without regard to case.
  const Row rows[] = {
      {"*", {"/r/r.msg", "/r/A/a.msg", "/r/B/b.msg", "/r/B/notes.txt", "/r/A/A1/a1.msg"}},
      {"txt", {"/r/B/notes.txt"}},
      {"MSG", {"/r/r.msg", "/r/A/a.msg", "/r/B/b.msg", "/r/A/A1/a1.msg"}},
      {".msg", {}},  // the text is taken as entered: "*..msg"
      {"doc", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.extension);
    // The window is shared by all rows, so the list is emptied before each import.
    w.form.ListView1.Clear();
    Import(row.extension, "/r");
    EXPECT_EQ(w.Entries(), row.expected);
  }
}

// .cache.msg is exactly archive + hidden and is left out. The read-only bit makes .kept.msg differ
// from that mask, so it is added.
TEST_F(ImportFixture, TildeNamesAndArchiveHiddenOnlyFilesAreLeftOut) {
  files.AddFolder("/m");
  files.AddFile("/m/~temp.msg");
  files.AddFile("/m/report.msg");
  files.AddFile("/m/.cache.msg", "", attr::kArchive | attr::kHidden);                   // 34
  files.AddFile("/m/.kept.msg", "", attr::kArchive | attr::kHidden | attr::kReadOnly);  // 35
  Import("msg", "/m");
  EXPECT_EQ(w.Entries(), (Entries{"/m/.kept.msg", "/m/report.msg"}));
}

// The root is walked even though it carries the hidden + system attributes. Its joined paths start
// with a doubled separator ("//a.msg", "//sub/b.msg") and must come out repaired.
TEST_F(ImportFixture, TheRootIsWalkedAndItsPathsRepaired) {
  files.AddFolder("/", attr::kDirectory | attr::kHidden | attr::kSystem);
  files.AddFile("/a.msg");
  files.AddFolder("/sub");
  files.AddFile("/sub/b.msg");
  Import("msg", "/");
  EXPECT_EQ(w.Entries(), (Entries{"/a.msg", "/sub/b.msg"}));
}

TEST_F(ImportFixture, CancelOrEmptyAnswersStopWithoutAMessage) {
  MakeTree();
  w.fake.settings.Set("Extension", "txt");
  // An empty answer ends the handler before the extension is saved and before the folder chooser
  // is shown.
  w.fake.ui.input_answers.push_back("");  // prompt cancelled
  w.form.PushButton4.RaiseClick();
  EXPECT_EQ(w.fake.settings.Get("Extension"), "txt");
  EXPECT_TRUE(w.fake.ui.folder_titles.empty());

  // No folder answer is queued this time. The extension was saved before the chooser, but the last
  // folder is not, and the hourglass was never set.
  w.fake.ui.input_answers.push_back("eml");  // folder choice cancelled: the extension stays
  w.form.PushButton4.RaiseClick();
  EXPECT_EQ(w.fake.settings.Get("Extension"), "eml");
  EXPECT_FALSE(w.fake.settings.Get("LastFolder").has_value());
  EXPECT_TRUE(w.Entries().empty());
  EXPECT_TRUE(w.fake.ui.messages.empty());
  EXPECT_EQ(w.form.Form.MousePointer(), pointer::kDefault);
}

TEST_F(ImportFixture, ThePromptOffersTheStoredExtension) {
  MakeTree();
  w.fake.settings.Set("Extension", "txt");
  w.fake.ui.folder_answers.push_back("/r");
  // The queue of input answers is empty, so the stored "txt" offered as the default decides the
  // pattern.
  w.form.PushButton4.RaiseClick();  // the fake prompt answers with its default text
  EXPECT_EQ(w.Entries(), (Entries{"/r/B/notes.txt"}));
}

TEST_F(ImportFixture, TheWindowIsBusyWhileTheTreeIsWalkedAndFreeAfter) {
  MakeTree();
  std::vector<int> pointers;
  // The walk calls DoEvents while expanding folders, so this records the pointer in the middle of
  // the import.
  w.fake.ui.on_do_events = [&] { pointers.push_back(w.form.Form.MousePointer()); };
  Import("msg", "/r");
  ASSERT_FALSE(pointers.empty());
  for (int value : pointers)
    EXPECT_EQ(value, pointer::kHourglass);
  EXPECT_EQ(w.form.Form.MousePointer(), pointer::kDefault);
}

// A file system where one file disappears after it was listed.
struct VanishingFile : fake::FakeFileSystem {
  using fake::FakeFileSystem::FakeFileSystem;
  std::string vanish;
  int opens_before_vanishing = 0;
  bool OpenExisting(const std::string& path) override {
    bool exists = fake::FakeFileSystem::OpenExisting(path);
    // The file still reports that it exists on this open; once its count of allowed opens is used
    // up, it is erased for every later call.
    if (path == vanish && opens_before_vanishing-- <= 0) nodes.erase(path);
    return exists;
  }
};

TEST(FolderImport, AFileThatVanishesIsSkippedOrReportedNeverAdded) {
  // With 0, the file vanishes at the listing's existence test, so step 132 finds it missing and
  // skips it. With 1, it vanishes at step 132's test, so reading its attributes fails, is
  // reported, and the next file is still added.
  for (int opens : {0, 1}) {
    SCOPED_TRACE(opens);
    fake::FakePlatform fake;
    VanishingFile files(fake.log);
    // The platform is built by hand so that the vanishing file system takes the place of the
    // default one.
    Platform platform{fake.ui,        fake.clock, fake.settings,   fake.registry, fake.printers,
                      fake.processes, fake.shell, fake.automation, files,         fake.skin};
    AppState state;
    fake::FakeWindowPresenter form_presenter{fake.log};
    Form1 form(platform, state, form_presenter);
    files.AddFolder("/m");
    files.AddFile("/m/a.msg");
    files.AddFile("/m/gone.msg");
    files.AddFile("/m/z.msg");
    files.vanish = "/m/gone.msg";
    files.opens_before_vanishing = opens;
    fake.ui.input_answers.push_back("msg");
    fake.ui.folder_answers.push_back("/m");
    form.PushButton4.RaiseClick();
    EXPECT_EQ(form.ListView1.Items(), (Entries{"/m/a.msg", "/m/z.msg"}));
    // Gone after the listing: skipped. Gone between the file test and reading its
    // attributes: reported at line 132, and the import goes on.
    EXPECT_EQ(fake.ui.messages.size(), opens == 0 ? 0u : 1u);
    EXPECT_EQ(form.Form.MousePointer(), pointer::kDefault);
  }
}

// A file system whose file listings fail with an error the walk does not expect.
struct FailingFileListing : fake::FakeFileSystem {
  using fake::FakeFileSystem::FakeFileSystem;
  // Not a path-not-found failure, so ListFolderFiles passes it on instead of returning an empty
  // listing.
  std::vector<std::string> ListFiles(const std::string&, const std::string&) override {
    throw Failure(err::kPathFileAccessError, "Path/File access error");
  }
};

TEST(FolderImport, ListingsAreKeptOnlyWhileAnImportOrADropRuns) {
  fake::FakePlatform fake;
  FailingFileListing files(fake.log);
  Platform platform{fake.ui,        fake.clock, fake.settings,   fake.registry, fake.printers,
                    fake.processes, fake.shell, fake.automation, files,         fake.skin};
  AppState state;
  fake::FakeWindowPresenter form_presenter{fake.log};
  Form1 form(platform, state, form_presenter);
  files.AddFolder("/m");
  files.AddFolder("/m/sub");
  std::vector<int> kept_during_walk;
  // Counts the open folder-import scopes during the walk; exactly one must be open at every
  // DoEvents.
  fake.ui.on_do_events = [&] { kept_during_walk.push_back(files.folder_imports); };
  fake.ui.input_answers.push_back("msg");
  fake.ui.folder_answers.push_back("/m");
  form.PushButton4.RaiseClick();
  // The walk reaches /m and /m/sub, and the guard reports the failing listing once for each.
  EXPECT_EQ(fake.ui.messages.size(), 2u);  // line 122, once per folder
  // The drop has no error report: the failure reaches its caller, and the listings still end.
  EXPECT_THROW(form.ListView1.OleDragDrop(DropData{true, {"/m"}}), Failure);
  ASSERT_FALSE(kept_during_walk.empty());
  for (int depth : kept_during_walk)
    EXPECT_EQ(depth, 1);
  // The scope is released even when the drop's failure leaves through it.
  EXPECT_EQ(files.folder_imports, 0);
}

// Dropped paths are added in drop order. A folder is expanded with "*.*" (the ~ file is still
// skipped), while a plain file is added unchecked, even one that does not exist.
TEST_F(ImportFixture, DroppedFilesAreAddedAsTheyAreAndFoldersExpanded) {
  MakeTree();
  files.AddFolder("/d");
  files.AddFile("/d/~lock.docx");
  files.AddFile("/d/x.pdf");
  w.form.ListView1.OleDragDrop(
      DropData{true, {"/r/A", "/elsewhere/not-there.txt", "/d", "/r/B/notes.txt"}});
  EXPECT_EQ(w.Entries(), (Entries{"/r/A/a.msg", "/r/A/A1/a1.msg", "/elsewhere/not-there.txt",
                                  "/d/x.pdf", "/r/B/notes.txt"}));
  EXPECT_EQ(w.form.Form.MousePointer(), pointer::kDefault);  // a drop is not busy
  EXPECT_TRUE(w.fake.settings.writes.empty());
}

// Only a drop without a file list changes the effect; otherwise the value passed in is left as it
// is.
TEST_F(ImportFixture, DataWithoutAFileListGetsTheNoDropEffect) {
  int effect = 1;
  w.form.ListView1.OleDragOver(DropData{false, {}}, effect);
  EXPECT_EQ(effect, 0);
  effect = 1;
  w.form.ListView1.OleDragOver(DropData{true, {"/x"}}, effect);
  EXPECT_EQ(effect, 1);
}

}  // namespace
}  // namespace qm
