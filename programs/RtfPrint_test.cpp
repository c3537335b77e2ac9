// quillmere-rtfprint refuses what is not a regular file, with a message and a non-zero exit,
// and without waiting for a FIFO's writer.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// One run's result: `ended` is false when the program was killed at the time limit, `status` is
// the waitpid status, and `error` is what the program wrote to its standard error.
struct Outcome {
  bool ended = false;  // within the time allowed
  int status = 0;
  std::string error;
};

// Runs the program on `path`; a program still running after 20 seconds is killed.
Outcome RunRtfPrint(const fs::path& path, const fs::path& error_file) {
  // The child sends its standard error to `error_file`, exiting 126 when that cannot be set up and
  // 127 when the program cannot be started.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(126);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::execl(QUILLMERE_RTFPRINT_PATH, "quillmere-rtfprint", "/p", path.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  Outcome outcome;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls every 20 ms without blocking, so a program stuck waiting on the FIFO makes the test fail
  // instead of hang.
  while (!outcome.ended && std::chrono::steady_clock::now() < give_up) {
    outcome.ended = ::waitpid(pid, &outcome.status, WNOHANG) == pid;
    if (!outcome.ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The killed child is still reaped, and its status then shows the signal.
  if (!outcome.ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &outcome.status, 0);
  }
  std::ifstream in(error_file);
  outcome.error.assign(std::istreambuf_iterator<char>(in), {});
  return outcome;
}

TEST(RtfPrint, RefusesWhatIsNotARegularFile) {
  // A folder named per process, so runs in parallel do not share files.
  const fs::path dir = fs::temp_directory_path() / ("rtfprint_test_" + std::to_string(getpid()));
  fs::create_directories(dir / "folder.rtf");
  ASSERT_EQ(::mkfifo((dir / "fifo.rtf").c_str(), 0600), 0);
  const struct {
    fs::path path;
    std::string why;
  } cases[] = {
      {dir / "folder.rtf", "it is a folder"},
      {dir / "fifo.rtf", "it is not a regular file"},
      {dir / "missing.rtf", "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    const Outcome outcome = RunRtfPrint(c.path, dir / "error.txt");
    ASSERT_TRUE(outcome.ended) << "still running";
    ASSERT_TRUE(WIFEXITED(outcome.status)) << "ended by signal " << WTERMSIG(outcome.status);
    EXPECT_NE(WEXITSTATUS(outcome.status), 0);
    EXPECT_EQ(outcome.error,
              "quillmere-rtfprint: cannot read " + c.path.string() + ": " + c.why + "\n");
  }
  fs::remove_all(dir);
}

}  // namespace
