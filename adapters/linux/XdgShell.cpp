// xdg-open without a shell, and the XDG desktop folder.
#include "adapters/linux/XdgShell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "adapters/linux/IniStore.h"

// Passed to posix_spawnp so xdg-open inherits this process's environment.
extern char** environ;

namespace qm::linux_platform {

// posix_spawnp searches PATH for xdg-open and hands `target` over as a single argument, so spaces
// or shell characters in it are not interpreted. argv needs non-const pointers, and both strings
// outlive the call.
void XdgShell::Open(const std::string& target) {
  std::string program = "xdg-open";
  std::vector<char*> argv{program.data(), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns its error number instead of setting errno, so that number is what
  // strerror describes.
  if (error != 0) {
    throw Failure(err::kFileNotFound,
                  "Cannot start xdg-open: " + std::string(std::strerror(error)));
  }
  // Not waited for by the caller; a helper thread collects its exit so no zombie remains.
  std::thread([pid] {
    int status = 0;
    // waitpid is retried only when a signal interrupts it; any other error ends the loop.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// The first line starting with the XDG_DESKTOP_DIR=" prefix decides the result, and its value ends
// at the line's last quote. For example, "$HOME/Bureau" with home "/home/u" gives
// "/home/u/Bureau". A missing file reads no lines and falls through to home + "/Desktop", as does
// a malformed or relative value.
std::string XdgDesktopFolder(const std::string& config_home, const std::string& home) {
  if (home.empty()) return {};
  std::ifstream dirs(config_home + "/user-dirs.dirs");
  std::string line;
  while (std::getline(dirs, line)) {
    const std::string prefix = "XDG_DESKTOP_DIR=\"";
    if (line.rfind(prefix, 0) != 0) continue;
    auto end = line.rfind('"');
    // The last quote is at least the opening one, at prefix.size() - 1, so a smaller `end` means
    // the line has no closing quote.
    if (end == std::string::npos || end < prefix.size()) break;
    std::string value = line.substr(prefix.size(), end - prefix.size());
    if (value.rfind("$HOME", 0) == 0) {
      value.replace(0, 5, home);
    } else if (value.empty() || value[0] != '/') {
      break;  // the format allows only $HOME-relative or absolute paths
    }
    // Trailing slashes are trimmed but a lone "/" is kept, so "/data/desk/" becomes "/data/desk".
    while (value.size() > 1 && value.back() == '/')
      value.pop_back();
    return value;
  }
  return home + "/Desktop";
}

// An unset HOME passes an empty home, for which XdgDesktopFolder returns empty, and that is
// reported as an invalid call.
std::string XdgShell::DesktopFolder() {
  const char* home = std::getenv("HOME");
  std::string folder = XdgDesktopFolder(ConfigHome(), home != nullptr ? home : "");
  if (folder.empty()) throw InvalidCallFailure();
  return folder;
}

}  // namespace qm::linux_platform
