// Files and folders on Linux through POSIX calls, turned into Failures with the platform's
// numbers (53 file not found, 70 permission denied, 76 path not found).
#include "platform/linux/LinuxFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

namespace qm::linux_platform {

namespace {

// The errno is mapped to the platform's numbers: ENOENT gives 53, ENOTDIR gives 76, and the
// refusals EACCES, EPERM and EROFS give 70. Any other errno gives 75, with the system's text
// appended. Callers that must report a missing folder as 76 check ENOENT themselves before calling
// this.
Failure FailureFromErrno(int error, const std::string& path) {
  switch (error) {
    case ENOENT:
      return Failure(err::kFileNotFound, "File not found: " + path);
    case ENOTDIR:
      return Failure(err::kPathNotFound, "Path not found: " + path);
    case EACCES:
    case EPERM:
    case EROFS:
      return Failure(err::kPermissionDenied, "Permission denied: " + path);
    default:
      return Failure(75, "Path/File access error: " + path + " (" + std::strerror(error) + ")");
  }
}

// Trailing slashes are dropped but a lone "/" is kept, then the text after the last slash is
// returned. For example, "/a/b//" gives "b", "/" gives "/", and "name" gives "name".
std::string BaseName(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  auto slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// Lists a folder's entries; calls `keep` with each name and its lstat result.
template <typename F>
void ListFolder(const std::string& folder, F&& keep) {
  // An empty folder name lists the current directory.
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) {
    int error = errno;
    // A missing folder is reported as 76 (path not found), as the listing contract asks, not as
    // the 53 that FailureFromErrno would give for ENOENT.
    if (error == ENOENT || error == ENOTDIR) throw Failure(err::kPathNotFound, "Path not found: " + folder);
    throw FailureFromErrno(error, folder);
  }
  std::string prefix = folder;
  // An empty folder keeps an empty prefix, so full paths stay relative to the current directory.
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    keep(name, prefix + name);
  }
  closedir(dir);
}

}  // namespace

// The match ignores letter case: '?' takes any one character and '*' takes any run, including an
// empty one. On a mismatch, the last '*' is made to swallow one more character and matching
// resumes from there. Tracing "*.msg" against "a.MSG": the star first takes nothing, '.' fails
// against 'a', the star then takes "a", and the rest matches, giving true. "*" and "*.*" accept
// every name, including names with no dot.
bool MatchesPattern(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*" || pattern == "*") return true;
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  std::size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
  while (ni < name.size()) {
    if (pi < pattern.size() && (pattern[pi] == '?' || lower(pattern[pi]) == lower(name[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < pattern.size() && pattern[pi] == '*') {
      // The star's position and the name position where its run started are kept for backtracking.
      star = pi++;
      mark = ni;
    } else if (star != std::string::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < pattern.size() && pattern[pi] == '*') ++pi;
  return pi == pattern.size();
}

LinuxFileSystem::LinuxFileSystem(std::string application_folder)
    : application_folder_(std::move(application_folder)) {}

// The folder is taken from the /proc/self/exe link; when that link cannot be read, the current
// working directory is used instead.
std::string LinuxFileSystem::ExecutableFolder() {
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::filesystem::current_path().string();
  return exe.parent_path().string();
}

std::string LinuxFileSystem::TempFolder() {
  // The first non-empty variable wins, TEMP before TMPDIR. Trailing slashes are trimmed so the
  // pattern joins with exactly one, e.g. "/var/tmp/" gives "/var/tmp", while "/" stays "/".
  for (const char* name : {"TEMP", "TMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      std::string folder = value;
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      return folder;
    }
  }
  return "/tmp";
}

std::string LinuxFileSystem::CreatePrivateFolder(const std::string& prefix) {
  std::string pattern = TempFolder() + "/" + prefix + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp creates the folder with mode 0700 under a name nobody can guess in advance.
  if (mkdtemp(buffer.data()) == nullptr) throw FailureFromErrno(errno, pattern);
  // mkdtemp has replaced the trailing "XXXXXX" in place, so the buffer now holds the created
  // folder's path.
  return std::string(buffer.data());
}

void LinuxFileSystem::RemoveTree(const std::string& path) {
  std::error_code error;
  // The error_code overload swallows every failure, which keeps RemoveTree from ever failing.
  std::filesystem::remove_all(path, error);
}

bool LinuxFileSystem::HasModifiedTime(const std::string& path) {
  struct stat info {};
  // stat follows links, so a link whose target is missing has no modified time.
  return !path.empty() && stat(path.c_str(), &info) == 0;
}

std::optional<int> LinuxFileSystem::Attributes(const std::string& path) {
  if (path.empty()) return std::nullopt;
  struct stat link_info {};
  // lstat is called first to learn whether the path itself is a link. The target's stat then
  // decides folder or file, and a link with a missing target keeps its own information.
  if (lstat(path.c_str(), &link_info) != 0) return std::nullopt;
  struct stat info = link_info;
  bool is_link = S_ISLNK(link_info.st_mode);
  if (is_link && stat(path.c_str(), &info) != 0) info = link_info;
  int attributes = 0;
  if (S_ISDIR(info.st_mode)) {
    attributes |= attr::kDirectory;
  } else if (S_ISREG(info.st_mode)) {
    attributes |= attr::kArchive;
  }
  std::string name = BaseName(path);
  // Names starting with a dot count as hidden, except "." and "..".
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attributes |= attr::kHidden;
  // A path counts as read-only when the owner write bit is clear. For a link, this is the target's
  // mode.
  if ((info.st_mode & S_IWUSR) == 0) attributes |= attr::kReadOnly;
  if (is_link) attributes |= attr::kReparsePoint;
  return attributes;
}

bool LinuxFileSystem::OpenExisting(const std::string& path) {
  if (path.empty()) return false;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  // Asking for no access: O_PATH opens without reading, like an open with no rights.
  int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

std::vector<std::string> LinuxFileSystem::ListFiles(const std::string& folder,
                                                    const std::string& pattern) {
  std::vector<std::string> names;
  ListFolder(folder, [&](const std::string& name, const std::string& full) {
    struct stat info {};
    // stat follows links, so links to files are listed, while links to folders and links with
    // missing targets are skipped.
    if (stat(full.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return;
    if (MatchesPattern(pattern, name)) names.push_back(name);
  });
  return names;
}

std::vector<std::string> LinuxFileSystem::ListSubfolders(const std::string& folder) {
  std::vector<std::string> names;
  ListFolder(folder, [&](const std::string& name, const std::string& full) {
    struct stat info {};
    if (stat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) names.push_back(name);
  });
  return names;
}

bool LinuxFileSystem::IsRootFolder(const std::string& path) {
  // Only paths made entirely of slashes count as a root: "/" and "//" count, "" does not.
  return !path.empty() && path.find_first_not_of('/') == std::string::npos;
}

std::optional<FolderIdentity> LinuxFileSystem::Identity(const std::string& path) {
  struct stat info {};
  // Following links gives a linked folder its target's identity, so reaching a folder twice
  // through a link is noticed.
  if (path.empty() || stat(path.c_str(), &info) != 0) return std::nullopt;
  return FolderIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

void LinuxFileSystem::DeleteFile(const std::string& path) {
  struct stat info {};
  // Using lstat means a link to a folder is removed as a link, while a real folder is refused with
  // 70 before unlink could report some other number.
  if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    throw Failure(err::kPermissionDenied, "Permission denied: " + path);
  }
  if (unlink(path.c_str()) != 0) throw FailureFromErrno(errno, path);
}

void LinuxFileSystem::WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // O_EXCL: never write through a file or link somebody else put there.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT) throw Failure(err::kPathNotFound, "Path not found: " + path);
    throw FailureFromErrno(error, path);
  }
  std::size_t done = 0;
  // write may store only part of the buffer or be interrupted, so the loop continues until every
  // byte is written.
  while (done < bytes.size()) {
    ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      close(fd);
      // The partial file is removed so that no truncated file remains and a later O_EXCL write to
      // the same path is not refused.
      unlink(path.c_str());
      throw Failure(61, std::string("Disk full or write error: ") + std::strerror(error));
    }
    done += static_cast<std::size_t>(written);
  }
  // close can report a write error that was delayed, so its result is checked too.
  if (close(fd) != 0) {
    unlink(path.c_str());
    throw Failure(61, "Write error: " + path);
  }
}

void LinuxFileSystem::SetExecutable(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) throw FailureFromErrno(errno, path);
  // Only the owner gains the right to run it, as only the owner may read the files we write.
  if (chmod(path.c_str(), (info.st_mode & 07777) | S_IXUSR) != 0) {
    throw FailureFromErrno(errno, path);
  }
}

void LinuxFileSystem::CreateFolders(const std::string& path) {
  std::error_code error;
  // An existing folder is not an error; any other failure is reported as 76.
  std::filesystem::create_directories(path, error);
  if (error) throw Failure(err::kPathNotFound, "Cannot create folder " + path + ": " + error.message());
}

}  // namespace qm::linux_platform
