// The output folder: made and probed, and claimed by one run or the shards of one job, with
// the claim gone when its process is killed.
#include "adapters/linux/OutputFolder.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/Failure.h"

namespace qm::linux_platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Each test gets a fresh folder under the system temporary folder, made by mkdtemp and removed
// whole in TearDown, so no test sees another's files.
struct OutputFolderTest : ::testing::Test {
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quillmere-out-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, so `pattern` holds the real folder name
    // afterwards; a null return stops the test before `work` is set.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    work = pattern;
  }
  void TearDown() override { fs::remove_all(work); }
  std::string Path(const std::string& name) const { return (work / name).string(); }
  // Returns the Description of a Failure that `call` throws, or an empty string when it returns
  // normally; exceptions of any other type pass through and fail the test.
  std::string FailureOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const Failure& failure) {
      return failure.Description();
    }
    return "";
  }
  fs::path work;
};

TEST_F(OutputFolderTest, TheFolderIsMadeAndProbedAndTheReportsPlaceChecked) {
  PrepareOutputFolder(Path("a/b/c"));
  EXPECT_TRUE(fs::is_directory(work / "a/b/c"));
  EXPECT_TRUE(fs::is_empty(work / "a/b/c"));  // the probe is gone again
  std::ofstream(work / "plain") << "x";
  // "plain" is a regular file, so no folder can be made beneath it; only a substring is checked
  // because the system's reason follows the path.
  EXPECT_THAT(FailureOf([&] { PrepareOutputFolder(Path("plain/out")); }),
              HasSubstr("cannot make the folder " + Path("plain/out")));
  EXPECT_EQ(FailureOf([&] { PrepareOutputFolder(Path("plain")); }),
            "cannot make the folder " + Path("plain") + ": Not a directory");

  // A file that does not exist yet, in a folder that can be written, passes the check with no
  // failure.
  EXPECT_EQ(FailureOf([&] { CheckWritableFile(Path("r.csv")); }), "");
  EXPECT_FALSE(fs::exists(work / "r.csv"));                             // nothing made
  EXPECT_EQ(FailureOf([&] { CheckWritableFile(Path("plain")); }), "");  // replaced at the end
  EXPECT_EQ(FailureOf([&] { CheckWritableFile(Path("a")); }), Path("a") + " is a folder");
  EXPECT_EQ(FailureOf([&] { CheckWritableFile(Path("gone/r.csv")); }),
            Path("gone/r.csv") + ": No such file or directory");
  EXPECT_EQ(FailureOf([&] { CheckWritableFile(Path("plain/r.csv")); }),
            Path("plain/r.csv") + ": Not a directory");
  // Root ignores permission bits, so the read-only folder cases run only for other users.
  if (geteuid() != 0) {
    fs::create_directory(work / "ro");
    // Read and search without write: the folder can be entered and listed, but nothing can be made
    // in it.
    fs::permissions(work / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(FailureOf([&] { CheckWritableFile(Path("ro/r.csv")); }),
              Path("ro/r.csv") + ": Permission denied");
    EXPECT_THAT(FailureOf([&] { PrepareOutputFolder(Path("ro")); }),
                HasSubstr("cannot write in the folder"));
  }
  // A folder no one may write in, root included.
  if (fs::is_directory("/proc/self")) {
    EXPECT_THAT(FailureOf([&] { PrepareOutputFolder("/proc/self"); }),
                HasSubstr("cannot write in the folder /proc/self"));
  }
}

// An empty job id stands for a run on its own; only two claims carrying the same non-empty job id
// may share the folder.
TEST_F(OutputFolderTest, OneRunOrTheShardsOfOneJobHoldAFolder) {
  struct Case {
    std::string first, second;
    bool shared;
  };
  const Case cases[] = {
      {"", "", false},                                      // two runs of their own
      {"", "job-7", false},                                 // a run alone, then a shard
      {"job-7", "", false},                                 // a shard, then a run alone
      {"job-7", "job-8", false}, {"job-7", "job-7", true},  // shards of one job
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.first + "' then '" + c.second + "'");
    std::string holder;
    // `holder` is filled with a description of who holds the folder when Take refuses it.
    auto first = FolderClaim::Take(work.string(), c.first, holder);
    ASSERT_NE(first, nullptr);
    auto second = FolderClaim::Take(work.string(), c.second, holder);
    EXPECT_EQ(second != nullptr, c.shared);
    if (!c.shared) {
      // The zeroed buffer and the size minus one keep the name terminated even if gethostname
      // truncates it.
      char host[256] = {};
      gethostname(host, sizeof host - 1);
      EXPECT_THAT(holder, HasSubstr("process " + std::to_string(getpid()) + " on " + host));
      if (!c.first.empty()) {
        EXPECT_THAT(holder, HasSubstr("job " + c.first));
      }
    }
    // Once the first (and the second) let go, anyone may take it, and the last to let go
    // leaves the folder as it was.
    first.reset();
    // A shared claim keeps the lock file until its last holder lets go; an unshared first claim
    // removes it at once.
    EXPECT_EQ(fs::exists(work / kFolderLockName), c.shared);
    second.reset();
    EXPECT_TRUE(fs::is_empty(work));
    EXPECT_NE(FolderClaim::Take(work.string(), "other", holder), nullptr);
    EXPECT_TRUE(fs::is_empty(work));
  }
}

TEST_F(OutputFolderTest, AKilledRunLeavesTheFolderFree) {
  // The pipe makes the parent wait until the child has tried to take the claim, and it carries
  // whether that succeeded.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    std::string holder;
    auto claim = FolderClaim::Take(work.string(), "", holder);
    const char byte = claim ? '1' : '0';
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    // The child holds the claim until it is killed; SIGKILL runs no destructors, so nothing is
    // released in an orderly way.
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, '1');
  std::string holder;
  EXPECT_EQ(FolderClaim::Take(work.string(), "", holder), nullptr);
  EXPECT_THAT(holder, HasSubstr("process " + std::to_string(child) + " on "));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_TRUE(fs::exists(work / kFolderLockName));  // left behind, but held by no one
  // Take succeeds although the lock file is still there, so a leftover file alone does not keep
  // the folder held.
  EXPECT_NE(FolderClaim::Take(work.string(), "", holder), nullptr);
}

TEST_F(OutputFolderTest, TheLockFileIsNeverFollowedNorWaitedOn) {
  const std::string lock = Path(kFolderLockName);
  std::ofstream(work / "victim") << "keep me";
  // The lock name is a link to another file; Take must refuse it, and the check below proves the
  // target was neither written nor truncated.
  fs::create_symlink(work / "victim", lock);
  std::string holder;
  EXPECT_THAT(FailureOf([&] { FolderClaim::Take(work.string(), "", holder); }),
              HasSubstr("it is a symbolic link"));
  std::ifstream victim(work / "victim");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "keep me");
  fs::remove(lock);
  // A pipe under the lock name would block a plain open until a writer appeared, so Take must
  // refuse it instead of waiting.
  ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
  EXPECT_THAT(FailureOf([&] { FolderClaim::Take(work.string(), "", holder); }),
              HasSubstr("not a regular file"));
}

}  // namespace
}  // namespace qm::linux_platform
