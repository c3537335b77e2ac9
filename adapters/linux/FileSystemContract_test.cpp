// One contract for the file system, held by the test double the logic's tests use and by the
// Linux file system in a temporary folder: what the logic may rely on, whichever it runs on.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "adapters/linux/LinuxFileSystem.h"
#include "testing/FakePlatform.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Each implementation with a folder to work in, and what the interface cannot arrange itself:
// a folder, a link to a folder, reading a file back, the temporary folder.
struct FakeFiles {
  // The fake starts with nothing, so the root and temporary folders are added by hand. temp_folder
  // is where the contract expects private folders to appear.
  FakeFiles() {
    files.AddFolder(root);
    files.AddFolder(temp);
    files.temp_folder = temp;
  }
  FileSystem& Files() { return files; }
  void MakeFolder(const std::string& path) { files.AddFolder(path); }
  // A folder link is modelled as a folder node marked as a reparse point, whose link_to names the
  // target. The contract expects it to behave like a real symlink for Identity and Attributes.
  void MakeFolderLink(const std::string& target, const std::string& link) {
    files.AddFolder(link, attr::kDirectory | attr::kReparsePoint);
    files.nodes[link].link_to = target;
  }
  std::string Content(const std::string& path) const { return files.Content(path); }

  const std::string root = "/contract";
  const std::string temp = "/contract-temp";
  fake::EventLog log;
  fake::FakeFileSystem files{log};
};

struct LinuxFiles {
  // root is a fresh folder from mkdtemp. temp lies beside it rather than inside it, so listings of
  // root never show it. TEMP points at temp so that private folders land where the test looks for
  // them.
  LinuxFiles() : root(MakeRoot()), temp(root + "-temp"), files("/opt/quillmere") {
    fs::create_directory(temp);
    if (const char* old = std::getenv("TEMP")) old_temp = old;
    setenv("TEMP", temp.c_str(), 1);
  }
  // Restores TEMP to its earlier value, or unsets it when it had none, so later tests see the
  // environment as it was.
  ~LinuxFiles() {
    if (old_temp) {
      setenv("TEMP", old_temp->c_str(), 1);
    } else {
      unsetenv("TEMP");
    }
    fs::remove_all(root);
    fs::remove_all(temp);
  }
  LinuxFiles(const LinuxFiles&) = delete;
  LinuxFiles& operator=(const LinuxFiles&) = delete;

  FileSystem& Files() { return files; }
  void MakeFolder(const std::string& path) { fs::create_directory(path); }
  void MakeFolderLink(const std::string& target, const std::string& link) {
    fs::create_directory_symlink(target, link);
  }
  // Binary mode returns the bytes exactly as written, NUL and "\r\n" included.
  std::string Content(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string MakeRoot() {
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable buffer. The result
    // is copied into a std::string before the pattern goes.
    std::string pattern = (fs::temp_directory_path() / "quillmere-contract-XXXXXX").string();
    return mkdtemp(pattern.data());
  }

  const std::string root;
  const std::string temp;
  std::optional<std::string> old_temp;
  linux_platform::LinuxFileSystem files;
};

template <typename Env>
class FileSystemContract : public ::testing::Test {
 protected:
  // Test paths are relative to the environment's root; on the fake, Path("d/first.msg") is
  // "/contract/d/first.msg".
  std::string Path(const std::string& relative) const { return env.root + "/" + relative; }
  void Write(const std::string& relative, const std::string& text = "x") {
    files_.WriteFile(Path(relative), std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  // The failure number the call raises; nothing when it raises none.
  template <typename Call>
  static std::optional<long> NumberOf(Call call) {
    // Only a Failure is caught. Any other exception escapes and fails the test, and a call that
    // returns gives nothing.
    try {
      call();
    } catch (const Failure& failure) {
      return failure.Number();
    }
    return std::nullopt;
  }

  Env env;
  // This binds after env because members are initialised in declaration order. Declared first, it
  // would call Files() on an env not yet built.
  FileSystem& files_ = env.Files();
};

struct ImplementationNames {
  template <typename Env>
  static std::string GetName(int) {
    // Names the typed suites "Fake" and "Linux" in test output instead of type indexes.
    return std::is_same_v<Env, FakeFiles> ? "Fake" : "Linux";
  }
};
using Implementations = ::testing::Types<FakeFiles, LinuxFiles>;
TYPED_TEST_SUITE(FileSystemContract, Implementations, ImplementationNames);

TYPED_TEST(FileSystemContract, AWrittenFileIsThereWithItsBytes) {
  FileSystem& files = this->files_;
  // The length 7 is passed so that the leading NUL is kept; a C string would end there. The bytes
  // cover NUL, a blank, 0xFF and CR LF.
  const std::string bytes("\x00\x01 x\xFF\r\n", 7);
  this->Write("a.msg", bytes);
  this->Write("empty.msg", "");
  for (const char* name : {"a.msg", "empty.msg"}) {
    EXPECT_TRUE(files.HasModifiedTime(this->Path(name))) << name;
    EXPECT_TRUE(files.OpenExisting(this->Path(name))) << name;
    // A plain file reports the archive attribute and nothing else.
    EXPECT_EQ(files.Attributes(this->Path(name)), attr::kArchive) << name;
  }
  EXPECT_EQ(this->env.Content(this->Path("a.msg")), bytes);
  EXPECT_EQ(this->env.Content(this->Path("empty.msg")), "");
  // An empty path and a missing file both read as absent; neither raises a failure.
  for (const std::string& absent : {std::string(), this->Path("missing.msg")}) {
    EXPECT_FALSE(files.HasModifiedTime(absent)) << absent;
    EXPECT_FALSE(files.OpenExisting(absent)) << absent;
    EXPECT_EQ(files.Attributes(absent), std::nullopt) << absent;
  }
}

TYPED_TEST(FileSystemContract, WritingNeverReplacesWhatIsThere) {
  FileSystem& files = this->files_;
  this->Write("a.msg", "old");
  // Writing to a name already in use fails with the file-access error and keeps the old content.
  // This holds when the name is a folder too.
  EXPECT_EQ(this->NumberOf([&] { this->Write("a.msg", "new"); }), err::kPathFileAccessError);
  EXPECT_EQ(this->env.Content(this->Path("a.msg")), "old");

  this->env.MakeFolder(this->Path("d"));
  EXPECT_EQ(this->NumberOf([&] { this->Write("d", "new"); }), err::kPathFileAccessError);
  EXPECT_EQ(files.Attributes(this->Path("d")), attr::kDirectory);

  // A missing parent folder, or a parent that is a file, gives path-not-found.
  EXPECT_EQ(this->NumberOf([&] { this->Write("missing/a.msg"); }), err::kPathNotFound);
  EXPECT_EQ(this->NumberOf([&] { this->Write("a.msg/inner.msg"); }), err::kPathNotFound);
}

TYPED_TEST(FileSystemContract, DeletingRemovesAFileAndRefusesAFolder) {
  FileSystem& files = this->files_;
  this->Write("a.msg");
  files.DeleteFile(this->Path("a.msg"));
  EXPECT_FALSE(files.HasModifiedTime(this->Path("a.msg")));
  // Deleting a file that is already gone, or one under a missing folder, gives file-not-found.
  // Deleting a folder is refused with permission-denied, and the folder stays.
  EXPECT_EQ(this->NumberOf([&] { files.DeleteFile(this->Path("a.msg")); }), err::kFileNotFound);
  EXPECT_EQ(this->NumberOf([&] { files.DeleteFile(this->Path("missing/a.msg")); }),
            err::kFileNotFound);

  this->env.MakeFolder(this->Path("d"));
  EXPECT_EQ(this->NumberOf([&] { files.DeleteFile(this->Path("d")); }), err::kPermissionDenied);
  EXPECT_EQ(files.Attributes(this->Path("d")), attr::kDirectory);
}

TYPED_TEST(FileSystemContract, ListingsGiveNamesInListingOrderHiddenOnesIncluded) {
  FileSystem& files = this->files_;
  for (const char* name :
       {"b.msg", "Zeta.msg", "A.msg", ".hidden.msg", "a.txt", "~lock.msg", "alpha.msg", "B.msg"}) {
    this->Write(name);
  }
  for (const char* name : {"sub", ".git", "Beta"})
    this->env.MakeFolder(this->Path(name));

  // The expected order compares names without letter case, and a tie puts the capital first.
  // "A.msg" precedes "alpha.msg" because '.' sorts before 'l', and "B.msg" precedes "b.msg". Dot
  // names are included, while folders and "a.txt" are not.
  EXPECT_EQ(
      files.ListFiles(this->env.root, "*.msg"),
      (Names{".hidden.msg", "A.msg", "alpha.msg", "B.msg", "b.msg", "Zeta.msg", "~lock.msg"}));
  // A trailing slash on the folder is accepted. "*.*" matches all eight files and no folder.
  EXPECT_EQ(files.ListFiles(this->env.root + "/", "*.*"),
            (Names{".hidden.msg", "A.msg", "a.txt", "alpha.msg", "B.msg", "b.msg", "Zeta.msg",
                   "~lock.msg"}));
  EXPECT_EQ(files.ListSubfolders(this->env.root), (Names{".git", "Beta", "sub"}));
  EXPECT_EQ(files.ListFiles(this->Path("sub"), "*.*"), Names{});

  // Both a missing folder and a path that names a file give path-not-found, for files and
  // subfolders alike.
  for (const std::string& missing : {this->Path("missing"), this->Path("a.txt")}) {
    EXPECT_EQ(this->NumberOf([&] { files.ListFiles(missing, "*.*"); }), err::kPathNotFound);
    EXPECT_EQ(this->NumberOf([&] { files.ListSubfolders(missing); }), err::kPathNotFound);
  }
}

TYPED_TEST(FileSystemContract, AttributesFollowTheKindAndTheName) {
  FileSystem& files = this->files_;
  this->Write("plain.msg");
  this->Write(".dot.msg");
  this->env.MakeFolder(this->Path("folder"));
  this->env.MakeFolder(this->Path(".folder"));
  EXPECT_EQ(files.Attributes(this->Path("plain.msg")), attr::kArchive);
  // A leading '.' adds the hidden attribute to files and folders alike. A trailing slash does not
  // change a folder's attributes.
  EXPECT_EQ(files.Attributes(this->Path(".dot.msg")), attr::kArchive | attr::kHidden);
  EXPECT_EQ(files.Attributes(this->Path("folder")), attr::kDirectory);
  EXPECT_EQ(files.Attributes(this->Path("folder/")), attr::kDirectory);
  EXPECT_EQ(files.Attributes(this->Path(".folder")), attr::kDirectory | attr::kHidden);

  const int archive_hidden = attr::kArchive | attr::kHidden;
  // AttributesEqual gives three answers: true, false, or nothing when the path is missing.
  EXPECT_EQ(files.AttributesEqual(this->Path(".dot.msg"), archive_hidden), true);
  EXPECT_EQ(files.AttributesEqual(this->Path("plain.msg"), archive_hidden), false);
  EXPECT_EQ(files.AttributesEqual(this->Path("missing.msg"), archive_hidden), std::nullopt);

  // A folder is there but does not open as a file.
  EXPECT_TRUE(files.HasModifiedTime(this->Path("folder")));
  EXPECT_FALSE(files.OpenExisting(this->Path("folder")));
}

TYPED_TEST(FileSystemContract, IdentityTellsFoldersApartAndSeesThroughLinks) {
  FileSystem& files = this->files_;
  this->env.MakeFolder(this->Path("a"));
  this->env.MakeFolder(this->Path("b"));
  this->env.MakeFolderLink(this->Path("a"), this->Path("link"));
  // The trailing-slash form and the link both give the identity of "a", and "b" gives another. The
  // link's own attributes still mark it as a reparse point.
  const auto a = files.Identity(this->Path("a"));
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(files.Identity(this->Path("a/")), a);
  EXPECT_EQ(files.Identity(this->Path("link")), a);
  EXPECT_NE(files.Identity(this->Path("b")), a);
  EXPECT_EQ(files.Identity(this->Path("missing")), std::nullopt);
  EXPECT_EQ(files.Attributes(this->Path("link")), attr::kDirectory | attr::kReparsePoint);

  // Both "/" and "//" count as the root folder; the empty path does not.
  EXPECT_TRUE(files.IsRootFolder("/"));
  EXPECT_TRUE(files.IsRootFolder("//"));
  EXPECT_FALSE(files.IsRootFolder(this->env.root));
  EXPECT_FALSE(files.IsRootFolder(""));
}

TYPED_TEST(FileSystemContract, PrivateFoldersLiveUnderTheTemporaryFolderUntilRemoved) {
  FileSystem& files = this->files_;
  // Two calls with the same prefix give two distinct folders. Each sits directly under the
  // temporary folder, and its name starts with the prefix.
  const std::string first = files.CreatePrivateFolder("quillmere-run-");
  const std::string second = files.CreatePrivateFolder("quillmere-run-");
  EXPECT_NE(first, second);
  EXPECT_EQ(fs::path(first).parent_path(), fs::path(this->env.temp));
  EXPECT_EQ(fs::path(first).filename().string().rfind("quillmere-run-", 0), 0u);
  EXPECT_EQ(files.Attributes(first), attr::kDirectory);

  const std::string program = first + "/MSG2RTF";
  files.WriteFile(program, {0x7f, 'E', 'L', 'F'});
  EXPECT_EQ(this->NumberOf([&] { files.SetExecutable(program); }), std::nullopt);
  // SetExecutable on a missing file gives file-not-found.
  EXPECT_EQ(this->NumberOf([&] { files.SetExecutable(first + "/missing"); }), err::kFileNotFound);

  // RemoveTree takes the folder and everything in it and leaves the sibling folder alone.
  files.RemoveTree(first);
  EXPECT_FALSE(files.HasModifiedTime(program));
  EXPECT_FALSE(files.HasModifiedTime(first));
  EXPECT_TRUE(files.HasModifiedTime(second));
  EXPECT_EQ(files.ListSubfolders(this->env.temp), Names{fs::path(second).filename().string()});
  files.RemoveTree(first);  // gone already: no failure
  files.RemoveTree(second);
  EXPECT_EQ(files.ListSubfolders(this->env.temp), Names{});
}

TYPED_TEST(FileSystemContract, AnImportSeesWhatIsThereAndNothingOfItOutlivesIt) {
  FileSystem& files = this->files_;
  this->env.MakeFolder(this->Path("d"));
  this->Write("d/first.msg");
  {
    // Imports nest: after inner is released, outer still lists normally.
    auto outer = files.BeginFolderImport();
    auto inner = files.BeginFolderImport();  // imports nest
    EXPECT_EQ(files.ListSubfolders(this->env.root), Names{"d"});
    EXPECT_EQ(files.ListFiles(this->Path("d"), "*.msg"), Names{"first.msg"});
    EXPECT_TRUE(files.OpenExisting(this->Path("d/first.msg")));
    EXPECT_EQ(files.AttributesEqual(this->Path("d/first.msg"), attr::kArchive), true);
    inner.reset();
    files.ListSubfolders(this->Path("d"));
  }
  // A file written after both imports ended must show in the next import's listing. Nothing one
  // import saw may carry over into the next.
  this->Write("d/second.msg");
  auto next = files.BeginFolderImport();
  EXPECT_EQ(files.ListFiles(this->Path("d"), "*.msg"), (Names{"first.msg", "second.msg"}));
}

}  // namespace
}  // namespace qm
