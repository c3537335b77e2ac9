// Converting office files with LibreOffice: a process without network, a private folder, a
// time limit.
#include "adapters/linux/OfficeConversion.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace qm::linux_platform {

namespace {

namespace fs = std::filesystem;

// A folder of our own, removed with everything in it when done.
class PrivateFolder {
 public:
  PrivateFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quillmere-office-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
      throw OfficeConversionError(std::string("no private folder: ") + std::strerror(errno));
    path_ = pattern;
  }
  ~PrivateFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, std::string_view data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) throw OfficeConversionError("its copy for the converter could not be written");
}

// Ends the converter and every helper it started (they share its process group).
void KillGroup(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// The text a child that could not become the converter sends back: the step that failed and
// its errno.
struct StartFailure {
  int step = 0;  // kCutOff or kExec
  int error = 0;
};
constexpr int kCutOff = 1;
constexpr int kExec = 2;

// Writes `text` to the file at `path`; only what may run between fork and exec.
bool WriteProcFile(const char* path, const char* text, std::size_t size) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text, size) == static_cast<ssize_t>(size);
  ::close(fd);
  return written;
}

// Starts `program` in a process group of its own, with no network: a network namespace of its
// own (only a loopback device, down), made in the child before it becomes the converter; a user
// namespace mapping just this user where the process may not make one alone. A document's
// linked pictures and data are then never fetched, so printing a mail neither tells a sender
// that it was printed nor reaches into the local network. Raises OfficeConversionError when
// the process cannot be cut off from the network or cannot be started.
pid_t StartOffline(const std::string& program, char* const* argv, char* const* envp) {
  // Everything the child needs is made before fork: between fork and exec a threaded process
  // may only make system calls.
  const std::string uid_map = std::to_string(::getuid()) + " " + std::to_string(::getuid()) + " 1";
  const std::string gid_map = std::to_string(::getgid()) + " " + std::to_string(::getgid()) + " 1";
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0)
    throw OfficeConversionError(std::string("the converter could not be started: ") +
                                std::strerror(errno));
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    throw OfficeConversionError(std::string("the converter could not be started: ") +
                                std::strerror(error));
  }
  if (pid == 0) {
    StartFailure failure;
    if (::unshare(CLONE_NEWNET) != 0) {
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0 ||
          !WriteProcFile("/proc/self/setgroups", "deny", 4) ||
          !WriteProcFile("/proc/self/uid_map", uid_map.data(), uid_map.size()) ||
          !WriteProcFile("/proc/self/gid_map", gid_map.data(), gid_map.size())) {
        failure = {kCutOff, errno};
      }
    }
    if (failure.step == 0) {
      ::setpgid(0, 0);
      const int null_in = ::open("/dev/null", O_RDONLY);
      const int null_out = ::open("/dev/null", O_WRONLY);
      ::dup2(null_in, STDIN_FILENO);
      ::dup2(null_out, STDOUT_FILENO);
      ::dup2(null_out, STDERR_FILENO);
      ::execve(program.c_str(), argv, envp);
      failure = {kExec, errno};
    }
    [[maybe_unused]] const ssize_t sent = ::write(report[1], &failure, sizeof failure);
    ::_exit(127);
  }
  ::close(report[1]);
  // Also here, so that the group exists before the time limit can end it.
  ::setpgid(pid, pid);
  StartFailure failure;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got != static_cast<ssize_t>(sizeof failure)) return pid;  // the converter runs
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (failure.step == kCutOff)
    throw OfficeConversionError(std::string("the converter cannot be cut off from the network: ") +
                                std::strerror(failure.error));
  throw OfficeConversionError(std::string("the converter could not be started: ") +
                              std::strerror(failure.error));
}

}  // namespace

std::string FindOfficeConverter(std::string_view search_path) {
  for (const char* name : {"soffice", "libreoffice"}) {
    std::size_t start = 0;
    while (start <= search_path.size()) {
      std::size_t end = search_path.find(':', start);
      if (end == std::string_view::npos) end = search_path.size();
      const std::string_view folder = search_path.substr(start, end - start);
      // An empty entry means the working folder: not a place to run a program from.
      if (!folder.empty() && folder.front() == '/') {
        std::string candidate = std::string(folder) + "/" + name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
          return candidate;
      }
      start = end + 1;
    }
  }
  return {};
}

std::vector<std::string> OfficeArguments(const std::string& program,
                                         const std::string& profile_folder,
                                         const std::string& input,
                                         const std::string& output_folder) {
  return {program,        "-env:UserInstallation=file://" + profile_folder,
          "--headless",   "--invisible",
          "--nologo",     "--nodefault",
          "--norestore",  "--nolockcheck",
          "--convert-to", "pdf",
          "--outdir",     output_folder,
          input};
}

std::string OfficeInputName(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  std::string extension;
  if (dot != std::string_view::npos) {
    extension = std::string(file_name.substr(dot + 1));
    const bool plain =
        !extension.empty() && extension.size() <= 8 &&
        extension.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") == std::string::npos;
    if (!plain) extension.clear();
  }
  return extension.empty() ? "attachment" : "attachment." + extension;
}

std::string ConvertWithOffice(const std::string& program, std::string_view data,
                              std::string_view file_name, std::chrono::milliseconds limit) {
  const PrivateFolder folder;
  const std::string profile = folder.Path() + "/profile";
  const std::string output = folder.Path() + "/out";
  fs::create_directory(profile);
  fs::create_directory(output);
  const std::string input_name = OfficeInputName(file_name);
  const std::string input = folder.Path() + "/" + input_name;
  WriteFile(input, data);

  std::vector<std::string> arguments = OfficeArguments(program, profile, input, output);
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  // Its own home and temporary folder in the private folder; no proxy or display inherited.
  std::vector<std::string> environment = {"HOME=" + folder.Path(), "TMPDIR=" + folder.Path(),
                                          "LANG=C.UTF-8", "SAL_USE_VCLPLUGIN=svp"};
  if (const char* path = std::getenv("PATH")) environment.push_back(std::string("PATH=") + path);
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (std::string& variable : environment)
    envp.push_back(variable.data());
  envp.push_back(nullptr);

  const pid_t pid = StartOffline(program, argv.data(), envp.data());
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) break;
    if (ended < 0 && errno != EINTR) throw OfficeConversionError("the converter was lost");
    if (std::chrono::steady_clock::now() >= deadline) {
      KillGroup(pid);
      throw OfficeConversionError("the converter took longer than " +
                                  std::to_string(limit.count() / 1000) + " seconds");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Helpers left behind by a converter that has ended go too.
  ::kill(-pid, SIGKILL);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw OfficeConversionError("the converter failed");

  const std::string stem = input_name.substr(0, input_name.find('.'));
  const std::string pdf = output + "/" + stem + ".pdf";
  std::error_code error;
  const auto size = fs::file_size(pdf, error);
  if (error) throw OfficeConversionError("the converter gave no PDF");
  if (size > kMaxOfficePdfBytes) throw OfficeConversionError("its converted PDF is too large");
  std::ifstream in(pdf, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qm::linux_platform
