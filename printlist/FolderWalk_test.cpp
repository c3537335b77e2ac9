// The folder tree walk on the in-memory file system: order, the attribute and name rules,
// refused listings, link loops and the file listing's positions.
#include "printlist/FolderWalk.h"

#include <gtest/gtest.h>

#include "testing/PrintListTestSupport.h"

namespace qm {
namespace {

// Each test gets a fresh fake platform, and `platform` is the bundle built from it.
struct WalkFixture : ::testing::Test {
  fake::FakePlatform fake;
  Platform platform = fake.Bundle();
  // Seeds the list with the one starting folder and walks with recursion on; the returned list
  // starts with that folder, followed by everything the walk appended.
  FolderList Walk(const std::string& start) {
    FolderList folders{start};
    GetSubDirectories2016(platform, folders, true);
    return folders;
  }
};

// Level by level: /r/ first, then its children A and B, then their children A1 and B1, and only
// then deep, which lies one level further down.
TEST_F(WalkFixture, BreadthFirstGivesRThenAThenBThenA1) {
  fake.files.AddFolder("/r");
  fake.files.AddFolder("/r/A");
  fake.files.AddFolder("/r/A/A1");
  fake.files.AddFolder("/r/A/A1/deep");
  fake.files.AddFolder("/r/B");
  fake.files.AddFolder("/r/B/B1");
  EXPECT_EQ(Walk("/r/"),
            (FolderList{"/r/", "/r/A/", "/r/B/", "/r/A/A1/", "/r/B/B1/", "/r/A/A1/deep/"}));
  EXPECT_GE(fake.ui.do_events_count, 6);  // the window is served at every folder
  EXPECT_TRUE(fake.ui.messages.empty());
}

// A starting folder is walked even with the hidden and system bits; below it, a folder carrying
// both bits is left out with its contents, as is /link1046. A folder that is only hidden, or only
// a link, is entered.
TEST_F(WalkFixture, HiddenSystemFoldersAreNotEnteredButARootAlwaysIs) {
  fake.files.AddFolder("/", attr::kDirectory | attr::kHidden | attr::kSystem);
  fake.files.AddFolder("/sys22", attr::kDirectory | attr::kHidden | attr::kSystem);
  fake.files.AddFolder("/sys22/inner");
  fake.files.AddFolder("/link1046", 1046);
  fake.files.AddFolder("/hidden18", attr::kDirectory | attr::kHidden);
  fake.files.AddFolder("/link1040", attr::kDirectory | attr::kReparsePoint);
  fake.files.AddFolder("/hidden18/x");
  // Names are joined onto the start as given, so the doubled start stays in every child path;
  // hidden18's child x comes one level later than link1040.
  EXPECT_EQ(Walk("//"), (FolderList{"//", "//hidden18/", "//link1040/", "//hidden18/x/"}));
}

// Each refused name drops out with its folder. The expected list keeps the names the
// HasUnusableChars rules accept, in byte order of the names rather than the order they were added.
TEST_F(WalkFixture, UnusableNamesAreNotEntered) {
  fake.files.AddFolder("/r");
  for (const char* name : {"ok", "what?", "tab\there", "new\nline", "c1\xC2\x85", "bad\xFF",
                           "cut\xC3", "caf\xC3\xA9", "quote\"d", "\xE6\x97\xA5\xE6\x9C\xAC"}) {
    fake.files.AddFolder(std::string("/r/") + name);
  }
  EXPECT_EQ(Walk("/r/"), (FolderList{"/r/", "/r/caf\xC3\xA9/", "/r/ok/", "/r/quote\"d/",
                                     "/r/\xE6\x97\xA5\xE6\x9C\xAC/"}));
}

TEST(HasUnusableChars, RefusesInvalidUtf8ControlsAndQuestionMark) {
  struct Row {
    std::string name;
    bool unusable;
  };
  const Row rows[] = {
      {"plain", false},
      {"", false},
      {"Ärger", false},
      {"\xF0\x9F\x93\xA7 mail", false},
      {"a?b", true},
      {"a\x1F", true},
      {"del\x7F", true},
      {"c1 \xC2\x80", true},
      {"nbsp \xC2\xA0", false},
      {"lone \x80", true},
      {"overlong \xC0\xAF", true},
      {"surrogate \xED\xA0\x80", true},
      {"truncated \xE2\x82", true},
      {"beyond \xF4\x90\x80\x80", true},
  };
  // Streaming the name into the failure message shows which row went wrong.
  for (const Row& row : rows) {
    EXPECT_EQ(HasUnusableChars(row.name), row.unusable) << row.name;
  }
}

// The locked folder is removed from the list and its child is never reached; its siblings and
// their subfolders are walked as usual, and the refusal produces no message.
TEST_F(WalkFixture, RefusedListingTakesTheFolderOutAndTheRestIsWalked) {
  fake.files.AddFolder("/r");
  fake.files.AddFolder("/r/A");
  fake.files.AddFolder("/r/locked");
  fake.files.AddFolder("/r/locked/inside");
  fake.files.AddFolder("/r/Z");
  fake.files.AddFolder("/r/Z/z1");
  fake.files.nodes["/r/locked"].refuse_listing = true;
  EXPECT_EQ(Walk("/r/"), (FolderList{"/r/", "/r/A/", "/r/Z/", "/r/Z/z1/"}));
  EXPECT_TRUE(fake.ui.messages.empty());
}

// Only a folder that is its own ancestor on the way down is cut; a folder reached along two
// ways is walked under both. A link's contents are added explicitly: the fake does not follow.
TEST(FolderWalk, LinksAreWalkedUnderEveryWayInAndOnlyLoopsAreCut) {
  // An empty link_to makes a plain folder; any other value makes a reparse-point folder whose
  // target the fake records.
  struct Folder {
    std::string path;
    std::string link_to;
  };
  struct Case {
    const char* name;
    std::vector<Folder> folders;
    FolderList walked;
  };
  // A folder reached both through a link and directly appears under both paths, while a link whose
  // target is the path itself or one of its ancestors is dropped with everything beneath it.
  const Case cases[] = {
      {"a link beside its target",
       {{"/r/alink", "/r/real"}, {"/r/real", ""}, {"/r/alink/sub", ""}, {"/r/real/sub", ""}},
       {"/r/", "/r/alink/", "/r/real/", "/r/alink/sub/", "/r/real/sub/"}},
      {"two links to one folder",
       {{"/r/l1", "/r/real"}, {"/r/l2", "/r/real"}, {"/r/real", ""}},
       {"/r/", "/r/l1/", "/r/l2/", "/r/real/"}},
      {"a link back to a parent",
       {{"/r/A", ""}, {"/r/A/back", "/r"}, {"/r/A/back/A", ""}},
       {"/r/", "/r/A/"}},
      {"a link to itself", {{"/r/A", ""}, {"/r/A/self", "/r/A"}}, {"/r/", "/r/A/"}},
      {"a loop through two links",
       {{"/r/A", ""},
        {"/r/B", ""},
        {"/r/A/toB", "/r/B"},
        {"/r/B/toA", "/r/A"},
        {"/r/A/toB/toA", "/r/A"},
        {"/r/B/toA/toB", "/r/B"}},
       {"/r/", "/r/A/", "/r/B/", "/r/A/toB/", "/r/B/toA/"}},
  };
  // A fresh fake per case keeps the folders of one case away from the next.
  for (const Case& c : cases) {
    fake::FakePlatform fake;
    fake.files.AddFolder("/r");
    for (const Folder& folder : c.folders) {
      fake.files.AddFolder(folder.path, folder.link_to.empty()
                                            ? attr::kDirectory
                                            : attr::kDirectory | attr::kReparsePoint);
      fake.files.nodes[folder.path].link_to = folder.link_to;
    }
    FolderList folders{"/r/"};
    GetSubDirectories2016(fake.Bundle(), folders, true);
    EXPECT_EQ(folders, c.walked) << c.name;
    EXPECT_TRUE(fake.ui.messages.empty()) << c.name;
  }
}

// By the expectations, length is checked per name: the 260-character name is left out, while a
// 265-character path made of a 240- and a 20-character name is entered.
TEST_F(WalkFixture, PathsOf260CharactersOrMoreAreNotEntered) {
  const std::string long_name(240, 'n');
  fake.files.AddFolder("/r");
  fake.files.AddFolder("/r/" + long_name);
  fake.files.AddFolder("/r/" + long_name + "/" + std::string(20, 'x'));  // 265 with separators
  fake.files.AddFolder("/r/" + std::string(260, 'y'));
  EXPECT_EQ(Walk("/r/"), (FolderList{"/r/", "/r/" + long_name + "/",
                                     "/r/" + long_name + "/" + std::string(20, 'x') + "/"}));
}

// A file system whose root test fails for one folder: the walk reports it with its own
// location and carries on as if the test had passed.
struct FailingRootTest : fake::FakeFileSystem {
  using fake::FakeFileSystem::FakeFileSystem;
  // Throws only for /r/A/; every other path gets the fake's own answer.
  bool IsRootFolder(const std::string& path) override {
    if (path == "/r/A/") throw InvalidCallFailure();
    return fake::FakeFileSystem::IsRootFolder(path);
  }
};

// The failures reach the UI's messages, yet /r/A/ and its child are still listed, so the throwing
// test neither stops the walk nor drops the folder.
TEST(FolderWalk, ReportsItsOwnFailuresAndGoesOn) {
  fake::FakePlatform fake;
  FailingRootTest files(fake.log);
  // The fake's parts are passed in member order, with the throwing file system in place of the
  // fake's own.
  Platform platform{fake.ui,        fake.clock, fake.settings,   fake.registry, fake.printers,
                    fake.processes, fake.shell, fake.automation, files,         fake.skin};
  files.AddFolder("/r");
  files.AddFolder("/r/A");
  files.AddFolder("/r/A/A1");
  FolderList folders{"/r/"};
  GetSubDirectories2016(platform, folders, true);
  EXPECT_EQ(folders, (FolderList{"/r/", "/r/A/", "/r/A/A1/"}));
  ASSERT_EQ(fake.ui.messages.size(), 2u);  // the walk's test (116) and the keep test (154)
  EXPECT_NE(fake.ui.messages[0].text.find(
                "in Merrowfield2021/08/31.AddFolder.GetSubDirectories2016 at line 116"),
            std::string::npos);
  EXPECT_NE(fake.ui.messages[1].text.find("at line 154"), std::string::npos);
}

// A folder whose name matches the pattern is not a file, so the first listing holds only the empty
// element at position 0.
TEST_F(WalkFixture, ListFolderFilesGivesPositionsFromOneOrTheEmptyElementAtZero) {
  fake.files.AddFolder("/m");
  fake.files.AddFolder("/m/sub.msg");  // a folder is not a file
  EXPECT_EQ(ListFolderFiles(fake.files, "/m", "*.msg"), FileNameArray{""});
  EXPECT_EQ(LastPosition(ListFolderFiles(fake.files, "/m", "*.msg")), 0);
  // Files f001.MSG to f120.MSG, zero-padded to three digits (7 gives f007), so their names sort in
  // number order.
  for (int i = 1; i <= 120; ++i) {
    const std::string number = std::to_string(i);
    fake.files.AddFile("/m/f" + std::string(3 - number.size(), '0') + number + ".MSG");
  }
  fake.files.AddFile("/m/other.txt");
  // The trailing separator on the folder still works, and the lower-case pattern still matches the
  // upper-case extensions; other.txt is left out.
  FileNameArray names = ListFolderFiles(fake.files, "/m/", "*.msg");
  ASSERT_EQ(LastPosition(names), 120);
  EXPECT_EQ(names[1], "f001.MSG");
  EXPECT_EQ(names[120], "f120.MSG");
  // A folder that does not exist yields the lone empty element rather than a raised failure.
  EXPECT_EQ(ListFolderFiles(fake.files, "/missing", "*.*"), FileNameArray{""});
}

// Each test answers false rather than failing, whether given a folder, a missing path or an empty
// path.
TEST_F(WalkFixture, FileAndFolderTestsNeverFail) {
  fake.files.AddFolder("/m");
  fake.files.AddFile("/m/a.msg");
  EXPECT_TRUE(IsExistingFile(fake.files, "/m/a.msg"));
  EXPECT_FALSE(IsExistingFile(fake.files, "/m"));
  EXPECT_FALSE(IsExistingFile(fake.files, "/m/none"));
  EXPECT_TRUE(IsFolder(fake.files, "/m/"));
  EXPECT_FALSE(IsFolder(fake.files, "/m/a.msg"));
  EXPECT_FALSE(IsFolder(fake.files, ""));
}

}  // namespace
}  // namespace qm
