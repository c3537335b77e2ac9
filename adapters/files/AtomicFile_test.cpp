// Whole-or-nothing files: the content and mode as asked, nothing left behind on failure, and a
// link at the name replaced rather than written through.
#include "adapters/files/AtomicFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qm {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder from mkdtemp, which TearDown removes, so Entries counts only what
// that test left behind.
class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/quillmere-atomic-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Any temporary file left in the folder would lift this count above the target's one entry.
  std::size_t Entries() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
  }

  fs::path folder_;
};

// The first write, with no mode, keeps mkostemp's 0600. The second replaces the file and fchmod
// gives it 0644.
TEST_F(AtomicFileTest, ReplacesTheFileWholeWithTheModeAskedAndLeavesNothingElse) {
  const fs::path target = folder_ / "settings.ini";
  WriteFileAtomically(target, "old");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // owner-only unless asked otherwise
  WriteFileAtomically(target, "new text", 0644);
  EXPECT_EQ(Read(target), "new text");
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_EQ(Entries(), 1u);
}

// The file leaves its scope without Commit, so the destructor unlinks ".tmp-…" and only the
// earlier target remains.
TEST_F(AtomicFileTest, WithoutCommitTheTargetIsUntouchedAndTheTemporaryFileGone) {
  const fs::path target = folder_ / "out.rtf";
  WriteFileAtomically(target, "before");
  {
    AtomicFile file(target, ".tmp-XXXXXX");
    file.Write("half");
  }
  EXPECT_EQ(Read(target), "before");
  EXPECT_EQ(Entries(), 1u);
}

// rename replaces the link entry itself, so the file the link pointed at keeps its bytes.
TEST_F(AtomicFileTest, ALinkAtTheNameIsReplacedNotFollowed) {
  const fs::path elsewhere = folder_ / "elsewhere";
  WriteFileAtomically(elsewhere, "keep me");
  const fs::path target = folder_ / "out.pdf";
  fs::create_symlink(elsewhere, target);
  WriteFileAtomically(target, "pdf");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(Read(target), "pdf");
  EXPECT_EQ(Read(elsewhere), "keep me");
}

// mkostemp fails with ENOENT inside the absent folder, so the error is kCreate and nothing is
// written.
TEST_F(AtomicFileTest, AFolderThatIsNotThereFailsAtCreation) {
  try {
    WriteFileAtomically(folder_ / "missing" / "file", "x");
    FAIL() << "no error";
  } catch (const AtomicFileError& e) {
    EXPECT_EQ(e.step(), AtomicFileError::Step::kCreate);
    EXPECT_EQ(e.error_number(), ENOENT);
  }
}

}  // namespace
}  // namespace qm
