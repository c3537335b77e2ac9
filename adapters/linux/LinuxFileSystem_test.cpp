// The private folders of a run: owner-only, and all of them removable at once when the process
// has to end in the middle of a run.
#include "adapters/linux/LinuxFileSystem.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace qm::linux_platform {
namespace {

namespace fs = std::filesystem;

TEST(LinuxFileSystem, PrivateFoldersAreOwnerOnlyAndAllRemovedAtTheEnd) {
  char pattern[] = "/tmp/quillmere-fs-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string temp = pattern;
  const char* old = std::getenv("TEMP");
  std::string saved = old ? old : "";
  setenv("TEMP", temp.c_str(), 1);

  LinuxFileSystem files(temp);
  std::string first = files.CreatePrivateFolder("quillmere-run-");
  std::string second = files.CreatePrivateFolder("quillmere-run-");
  struct stat info {};
  ASSERT_EQ(stat(first.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(fs::path(first).parent_path(), fs::path(temp));
  std::ofstream(second + "/MSG2RTF") << "x";

  files.RemoveTree(first);
  files.RemovePrivateFolders();
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
  EXPECT_TRUE(fs::is_empty(temp));

  if (old)
    setenv("TEMP", saved.c_str(), 1);
  else
    unsetenv("TEMP");
  fs::remove_all(temp);
}

}  // namespace
}  // namespace qm::linux_platform
