// Spawning and polling child processes with posix_spawn and waitpid.
#include "adapters/linux/LinuxProcesses.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "adapters/linux/ConverterResource.h"
#include "common/CommandLine.h"

// Handed to each spawn as its environment, so a child sees the same variables as this process.
extern char** environ;

namespace qm::linux_platform {

namespace {

// The test SplitCommandLine is given for whether some text names a program file. stat follows
// links, so a link to a regular file counts, and an empty path never does.
bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Failure LaunchFailure(int error, const std::string& program) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return Failure(err::kFileNotFound, "File not found: " + program);
    case EACCES:
    case EPERM:
    case ENOEXEC:
      return Failure(err::kPermissionDenied, "Permission denied: " + program);
    default:
      return Failure(err::kInvalidCall, "Cannot start " + program + ": " + std::strerror(error));
  }
}

// A normal exit gives its own code. Death by a signal gives 128 plus the signal number, so SIGKILL
// (9) gives 137. Any other status gives 0.
long ExitStatusCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 0;
}

}  // namespace

LinuxProcesses::~LinuxProcesses() {
  ReapDetached();
}

long LinuxProcesses::Start(const std::string& command_line, int /*window_style*/) {
  // Children closed while still running are collected here too, not only on Close and in the
  // destructor.
  ReapDetached();
  std::vector<std::string> argv = SplitCommandLine(command_line, IsRegularFile);
  const std::string& program = argv.front();
  // A line that yields no program name is reported as a missing file (53).
  if (program.empty()) throw Failure(err::kFileNotFound, "File not found");

  // The pointers point into `argv`'s strings, so `argv` must live until the spawn returns. The
  // list must end with a null pointer.
  std::vector<char*> raw;
  raw.reserve(argv.size() + 1);
  for (std::string& argument : argv)
    raw.push_back(argument.data());
  raw.push_back(nullptr);

  // Our helpers read nothing from a terminal: give them an empty input.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  pid_t pid = 0;
  // Only a bare name is looked up along PATH; anything with a separator is taken as it is.
  const bool bare_name = program.find('/') == std::string::npos;
  // Both calls return an error number instead of setting errno, and LaunchFailure turns it into a
  // Failure.
  int error = bare_name
                  ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, raw.data(), environ)
                  : posix_spawn(&pid, program.c_str(), &actions, nullptr, raw.data(), environ);
  // The actions are destroyed before any throw, so a failed launch does not leak them.
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw LaunchFailure(error, program);
  running_.insert(pid);
  return pid;
}

std::optional<long> LinuxProcesses::ExitCode(long process_id) {
  // An ended child's code is kept, so it can be read again until Close.
  if (auto it = ended_.find(process_id); it != ended_.end()) return it->second;
  if (!running_.count(process_id)) return std::nullopt;
  int status = 0;
  pid_t result;
  do {
    result = waitpid(static_cast<pid_t>(process_id), &status, WNOHANG);
  } while (result < 0 && errno == EINTR);
  // With WNOHANG, 0 means the child is still running, and kStillActive is returned.
  if (result == 0) return kStillActive;
  running_.erase(process_id);
  // On failure the pid is dropped from `running_`, so later calls give nullopt.
  if (result < 0) return std::nullopt;  // not our child any more
  long code = ExitStatusCode(status);
  ended_[process_id] = code;
  return code;
}

void LinuxProcesses::Close(long process_id) {
  ended_.erase(process_id);
  // A child still running is kept in `detached_` so it can be reaped later.
  if (running_.erase(process_id)) detached_.insert(process_id);
  ReapDetached();
}

void LinuxProcesses::ReapDetached() {
  for (auto it = detached_.begin(); it != detached_.end();) {
    int status = 0;
    pid_t result = waitpid(static_cast<pid_t>(*it), &status, WNOHANG);
    // Only a pid that waitpid reports as still running (0) stays; a reaped child or an error drops
    // it.
    it = result == 0 ? std::next(it) : detached_.erase(it);
  }
}

std::vector<std::uint8_t> LinuxProcesses::LoadResource(const std::string& type, int id) {
  if (type == kConverterResourceType && id == kConverterResourceId) {
    auto bytes = ConverterResource();
    // An empty embedded converter also ends in the not-found failure.
    if (!bytes.empty()) return {bytes.begin(), bytes.end()};
  }
  throw ResourceNotFoundFailure(id);
}

}  // namespace qm::linux_platform
