// The folder import on real folders: the attribute mapping, odd names, links that loop back,
// unreadable folders and the root repair, through the Linux file system.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "adapters/linux/LinuxFileSystem.h"
#include "app/Form1.h"
#include "printlist/FolderWalk.h"
#include "testing/FakePlatform.h"
#include "testing/FakeWindowPresenter.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::string>;

struct RealTree : ::testing::Test {
  RealTree() : files("/opt/quillmere") {
    root = fs::temp_directory_path() /
           ("quillmere-tree-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~RealTree() override {
    std::error_code error;
    for (auto& entry : fs::recursive_directory_iterator(root, error)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(root, error);
  }
  std::string Path(const std::string& relative) const { return (root / relative).string(); }
  void File(const std::string& relative) { std::ofstream(Path(relative)) << "x"; }
  void Folder(const std::string& relative) { fs::create_directories(Path(relative)); }

  Entries Import(const std::string& extension, const std::string& folder) {
    fake::FakePlatform fake;
    Platform platform{fake.ui,        fake.clock, fake.settings,   fake.registry, fake.printers,
                      fake.processes, fake.shell, fake.automation, files,         fake.skin};
    AppState state;
    fake::FakeWindowPresenter form_presenter{fake.log};
    Form1 form(platform, state, form_presenter);
    fake.ui.input_answers.push_back(extension);
    fake.ui.folder_answers.push_back(folder);
    form.PushButton4.RaiseClick();
    messages = fake.ui.messages.size();
    return form.ListView1.Items();
  }

  linux_platform::LinuxFileSystem files;
  fs::path root;
  std::size_t messages = 0;
};

TEST_F(RealTree, OrderTildeAndHiddenArchiveRules) {
  Folder("R/A/A1");
  Folder("R/B");
  File("R/r.msg");
  File("R/~temp.msg");
  File("R/A/a.msg");
  File("R/A/A1/a1.msg");
  File("R/B/b.msg");
  File("R/.hidden.msg");  // hidden + archive = 34: left out
  File("R/.readonly.msg");
  fs::permissions(Path("R/.readonly.msg"), fs::perms::owner_write, fs::perm_options::remove);
  File("R/readonly.msg");
  fs::permissions(Path("R/readonly.msg"), fs::perms::owner_write, fs::perm_options::remove);
  fs::create_symlink(Path("R/.hidden.msg"), Path("R/.link.msg"));  // a link: never just 34
  EXPECT_EQ(files.Attributes(Path("R/.hidden.msg")), 34);
  EXPECT_EQ(files.Attributes(Path("R/.readonly.msg")), 35);
  EXPECT_EQ(files.Attributes(Path("R/readonly.msg")), 33);
  EXPECT_EQ(files.Attributes(Path("R/.link.msg")), 34 | 1024);
  Entries entries = Import("msg", Path("R"));
  EXPECT_EQ(entries, (Entries{Path("R/.link.msg"), Path("R/.readonly.msg"), Path("R/r.msg"),
                              Path("R/readonly.msg"), Path("R/A/a.msg"), Path("R/B/b.msg"),
                              Path("R/A/A1/a1.msg")}));
  EXPECT_EQ(messages, 0u);
}

TEST_F(RealTree, OddNamesLinksAndPipes) {
  Folder("R/new\nline");
  Folder("R/what?");
  Folder("R/bad\xFF");
  Folder("R/quote\"d");
  File("R/new\nline/n.msg");
  File("R/what?/q.msg");
  File("R/bad\xFF/i.msg");
  File("R/quote\"d/d.msg");
  File("R/file\nwith newline.msg");
  fs::create_directory_symlink(Path("R"), Path("R/quote\"d/loop"));
  ASSERT_EQ(mkfifo(Path("R/pipe.msg").c_str(), 0600), 0);
  Entries entries = Import("msg", Path("R"));
  // Folders with control characters, "?" or invalid UTF-8 are not entered; the loop is not
  // followed back into R; the pipe is no file; a file name with a newline is still a file.
  EXPECT_EQ(entries, (Entries{Path("R/file\nwith newline.msg"), Path("R/quote\"d/d.msg")}));
}

TEST_F(RealTree, AnUnreadableFolderIsLeftOutAndTheRestImported) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  Folder("R/locked/inner");
  Folder("R/open");
  File("R/locked/l.msg");
  File("R/open/o.msg");
  fs::permissions(Path("R/locked"), fs::perms::none);
  EXPECT_EQ(Import("msg", Path("R")), (Entries{Path("R/open/o.msg")}));
  EXPECT_EQ(messages, 0u);
}

TEST_F(RealTree, AFolderReachedThroughLinksIsImportedUnderEveryWayInButNoLoop) {
  Folder("R/real/sub");
  File("R/real/x.msg");
  File("R/real/sub/y.msg");
  fs::create_directory_symlink(Path("R/real"), Path("R/alink"));
  fs::create_directory_symlink(Path("R"), Path("R/real/sub/up"));
  // Each way in gives the files once; the link back up to R is not followed.
  EXPECT_EQ(Import("msg", Path("R")),
            (Entries{Path("R/alink/x.msg"), Path("R/real/x.msg"), Path("R/alink/sub/y.msg"),
                     Path("R/real/sub/y.msg")}));
}

TEST_F(RealTree, NothingReadByOneImportAnswersTheNext) {
  Folder("R/A");
  File("R/A/old.msg");
  File("R/A/.ro.msg");
  fs::permissions(Path("R/A/.ro.msg"), fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_EQ(Import("msg", Path("R")), (Entries{Path("R/A/.ro.msg"), Path("R/A/old.msg")}));
  fs::remove(Path("R/A/old.msg"));
  File("R/A/new.msg");
  fs::permissions(Path("R/A/.ro.msg"), fs::perms::owner_write, fs::perm_options::add);  // now 34
  EXPECT_EQ(Import("msg", Path("R")), (Entries{Path("R/A/new.msg")}));

  // The same on the file system alone: a listing kept for one import is gone with its end,
  // also when the next one asks for the files of that folder first.
  auto first = files.BeginFolderImport();
  files.ListSubfolders(Path("R/A"));
  first.reset();
  File("R/A/later.msg");
  auto second = files.BeginFolderImport();
  std::vector<std::string> names = files.ListFiles(Path("R/A"), "*.msg");
  EXPECT_NE(std::find(names.begin(), names.end(), "later.msg"), names.end());
  EXPECT_FALSE(files.OpenExisting(Path("R/A/old.msg")));
}

TEST_F(RealTree, WhileAnImportRunsAFileThatAppearsOrGoesIsSeenAtOnce) {
  // The window stays in use during the walk; whoever waits there for a file must not be
  // answered from an earlier look-up.
  Folder("R");
  auto import = files.BeginFolderImport();
  EXPECT_FALSE(files.OpenExisting(Path("R/out.pdf")));
  EXPECT_FALSE(files.Attributes(Path("R/out.pdf")));
  File("R/out.pdf");
  EXPECT_TRUE(files.OpenExisting(Path("R/out.pdf")));
  EXPECT_EQ(files.Attributes(Path("R/out.pdf")), 32);
  fs::remove(Path("R/out.pdf"));
  EXPECT_FALSE(files.OpenExisting(Path("R/out.pdf")));
}

TEST(LinuxRoot, JoiningOntoTheRootFolderGivesOneSeparator) {
  linux_platform::LinuxFileSystem files("/opt/quillmere");
  fake::FakePlatform fake;
  Platform platform{fake.ui,        fake.clock, fake.settings,   fake.registry, fake.printers,
                    fake.processes, fake.shell, fake.automation, files,         fake.skin};
  FolderList folders{"//"};
  // Only the first level matters here: the root is walked and its folders come out with the
  // doubled start that the import repairs when it adds files.
  GetSubDirectories2016(platform, folders, false);
  ASSERT_GT(folders.size(), 1u);
  EXPECT_EQ(folders[0], "//");
  EXPECT_EQ(folders[1].rfind("//", 0), 0u);
}

}  // namespace
}  // namespace qm
