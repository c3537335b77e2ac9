// Real child processes: exit codes, launch failures, names a shell would misread, and the
// converter carried inside the program.
#include "adapters/linux/LinuxProcesses.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/CommandLine.h"

namespace qm::linux_platform {
namespace {

namespace fs = std::filesystem;

// Polls every 10 ms, up to 500 times (about 5 s). Polling continues while ExitCode gives 259, the
// still-running code. Returns -1 when the pid is unknown and -2 on timeout.
long WaitFor(LinuxProcesses& processes, long pid) {
  for (int i = 0; i < 500; ++i) {
    std::optional<long> code = processes.ExitCode(pid);
    if (!code || *code != 259) return code.value_or(-1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -2;
}

class LinuxProcessesTest : public ::testing::Test {
 protected:
  // Each test gets its own fresh folder under /tmp, and TearDown removes it with everything in it.
  void SetUp() override {
    char pattern[] = "/tmp/qm-proc-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  LinuxProcesses processes;
  std::string dir;
};

TEST_F(LinuxProcessesTest, ReportsRunningThenTheExitCode) {
  long pid = processes.Start("sleep 0.2", 0);  // a bare name is looked up along PATH
  // Just after the spawn, `sleep 0.2` is still running, so ExitCode gives 259.
  EXPECT_EQ(processes.ExitCode(pid), 259);
  EXPECT_EQ(WaitFor(processes, pid), 0);
  EXPECT_EQ(processes.ExitCode(pid), 0);  // stays readable until closed
  processes.Close(pid);
  // After Close the pid is forgotten, so ExitCode gives nullopt.
  EXPECT_EQ(processes.ExitCode(pid), std::nullopt);
  // A quoted absolute path is spawned as it is, without a PATH search, and /bin/false exits with
  // 1.
  EXPECT_EQ(WaitFor(processes, processes.Start("\"/bin/false\"", 0)), 1);
}

TEST_F(LinuxProcessesTest, LaunchFailuresCarryThePlatformNumbers) {
  try {
    // A missing program gives 53. A file without execute permission gives 70.
    processes.Start("\"" + dir + "/missing\" x", 0);
    FAIL();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Number(), 53);
  }
  std::ofstream(dir + "/not-executable") << "data";
  try {
    processes.Start("\"" + dir + "/not-executable\"", 0);
    FAIL();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Number(), 70);
  }
  EXPECT_THROW(processes.Start("", 0), Failure);
  EXPECT_THROW(processes.Start(" /p \"x.rtf\"", 0), Failure);
}

TEST_F(LinuxProcessesTest, NamesAShellWouldMisreadArePassedAsTheyAre) {
  const std::string source = dir + "/source.txt";
  std::ofstream(source) << "payload";
  // The name holds command substitution, backticks, a semicolon, quotes, a newline and a
  // backslash. With no shell involved, cp must create exactly this file, no `pwned` appears, and
  // the folder ends with just the two files.
  const std::string target = dir + "/$(touch pwned); `id`;a \"b\" c\nd\\.txt";
  long pid = processes.Start("cp " + QuoteArgument(source) + " " + QuoteArgument(target), 0);
  EXPECT_EQ(WaitFor(processes, pid), 0);
  processes.Close(pid);
  EXPECT_TRUE(fs::exists(target));
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST_F(LinuxProcessesTest, AnUnquotedProgramPathWithBlanksIsFound) {
  fs::create_directories(dir + "/my apps");
  fs::copy_file("/bin/true", dir + "/my apps/prog");
  // The path holds a blank and is unquoted, yet it is taken as the program, with the words after
  // it as arguments.
  long pid = processes.Start(dir + "/my apps/prog /p \"x\"", 0);
  EXPECT_EQ(WaitFor(processes, pid), 0);
}

TEST_F(LinuxProcessesTest, CarriesTheConverter) {
  std::vector<std::uint8_t> bytes =
      processes.LoadResource(kConverterResourceType, kConverterResourceId);
  ASSERT_GT(bytes.size(), 4u);
  // The embedded converter must start with the ELF magic bytes. Any other id or type must fail.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4),
            "\x7f"
            "ELF");
  EXPECT_THROW(processes.LoadResource(kConverterResourceType, kConverterResourceId + 1), Failure);
  EXPECT_THROW(processes.LoadResource("ICON", kConverterResourceId), Failure);
}

}  // namespace
}  // namespace qm::linux_platform
