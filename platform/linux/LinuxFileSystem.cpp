// Files and folders on Linux through POSIX calls, turned into Failures with the platform's
// numbers (53 file not found, 70 permission denied, 76 path not found).
#include "platform/linux/LinuxFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <unordered_set>

namespace qm::linux_platform {

namespace {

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

std::string BaseName(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  auto slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// What a directory entry is, from the listing itself where it says so (no stat per entry, which
// keeps large trees fast), else from following the entry as a path.
enum class EntryKind { kFolder, kFile, kOther };

EntryKind KindOf(const dirent& entry, const std::string& full) {
  switch (entry.d_type) {
    case DT_DIR:
      return EntryKind::kFolder;
    case DT_REG:
      return EntryKind::kFile;
    case DT_LNK:
    case DT_UNKNOWN: {
      struct stat info {};
      if (stat(full.c_str(), &info) != 0) return EntryKind::kOther;
      if (S_ISDIR(info.st_mode)) return EntryKind::kFolder;
      return S_ISREG(info.st_mode) ? EntryKind::kFile : EntryKind::kOther;
    }
    default:
      return EntryKind::kOther;
  }
}

// Letters A-Z folded to a-z; names are UTF-8, so no other byte is a letter of its own.
inline unsigned char AsciiLower(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b + 32) : b;
}

// Name order as the desktop's file systems list folders: letters compared without case, ties
// broken by the bytes so the order is total.
bool NameOrder(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char ca = AsciiLower(a[i]);
    unsigned char cb = AsciiLower(b[i]);
    if (ca != cb) return ca < cb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// Lists a folder's entries; calls `keep` with each name, its full path and its kind.
template <typename F>
void ListFolder(const std::string& folder, F&& keep) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) {
    int error = errno;
    if (error == ENOENT || error == ENOTDIR) throw Failure(err::kPathNotFound, "Path not found: " + folder);
    throw FailureFromErrno(error, folder);
  }
  std::string prefix = folder;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string full = prefix + name;
    keep(name, full, KindOf(*entry, full));
  }
  closedir(dir);
}

}  // namespace

bool MatchesPattern(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*" || pattern == "*") return true;
  auto lower = [](char c) { return static_cast<char>(AsciiLower(c)); };
  std::size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
  while (ni < name.size()) {
    if (pi < pattern.size() && (pattern[pi] == '?' || lower(pattern[pi]) == lower(name[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < pattern.size() && pattern[pi] == '*') {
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

std::string LinuxFileSystem::ExecutableFolder() {
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::filesystem::current_path().string();
  return exe.parent_path().string();
}

std::string LinuxFileSystem::TempFolder() {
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
  return std::string(buffer.data());
}

void LinuxFileSystem::RemoveTree(const std::string& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
}

bool LinuxFileSystem::HasModifiedTime(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0;
}

bool LinuxFileSystem::Fresh(std::chrono::steady_clock::time_point when) {
  return std::chrono::steady_clock::now() - when < kAnswerLifetime;
}

LinuxFileSystem::PathStatus LinuxFileSystem::StatusOf(const std::string& path) {
  PathStatus status;
  if (path.empty() || lstat(path.c_str(), &status.link_info) != 0) return status;
  status.found = true;
  status.info = status.link_info;
  status.is_link = S_ISLNK(status.link_info.st_mode);
  if (status.is_link && stat(path.c_str(), &status.info) != 0) status.dangling = true;
  return status;
}

std::optional<int> LinuxFileSystem::Attributes(const std::string& path) {
  PathStatus status;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The file test just before asked the same question of the same path; its answer is as
    // fresh as a second call would be.
    if (last_status_path_ == path && !path.empty() && Fresh(last_status_time_)) {
      status = last_status_;
      last_status_path_.clear();
    } else {
      last_status_path_.clear();
      status = StatusOf(path);
    }
  }
  if (!status.found) return std::nullopt;
  const struct stat& info = status.dangling ? status.link_info : status.info;
  int attributes = 0;
  if (S_ISDIR(info.st_mode)) {
    attributes |= attr::kDirectory;
  } else if (S_ISREG(info.st_mode)) {
    attributes |= attr::kArchive;
  }
  std::string name = BaseName(path);
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attributes |= attr::kHidden;
  if ((info.st_mode & S_IWUSR) == 0) attributes |= attr::kReadOnly;
  if (status.is_link) attributes |= attr::kReparsePoint;
  return attributes;
}

bool LinuxFileSystem::OpenExisting(const std::string& path) {
  // Opening with no access rights succeeds exactly when the path resolves, which is what stat
  // tells. Only regular files count: a pipe or device in a tree would block whoever reads it.
  std::lock_guard<std::mutex> lock(mutex_);
  auto slash = path.rfind('/');
  if (slash != std::string::npos && Fresh(listed_time_) && listed_folder_.size() == slash + 1 &&
      path.compare(0, slash + 1, listed_folder_) == 0 &&
      listed_files_.erase(path.substr(slash + 1)) > 0) {
    // The listing has just named it a regular file; each name is answered so only once, and
    // any later test of the same path asks the file system again.
    return true;
  }
  PathStatus status = StatusOf(path);
  last_status_path_ = path;
  last_status_ = status;
  last_status_time_ = std::chrono::steady_clock::now();
  return status.found && !status.dangling && S_ISREG(status.info.st_mode);
}

std::vector<std::string> LinuxFileSystem::ListFiles(const std::string& folder,
                                                    const std::string& pattern) {
  std::vector<std::string> names;
  std::unordered_set<std::string> regular;
  ListFolder(folder, [&](const std::string& name, const std::string&, EntryKind kind) {
    if (kind == EntryKind::kFolder || !MatchesPattern(pattern, name)) return;
    names.push_back(name);
    if (kind == EntryKind::kFile) regular.insert(name);
  });
  std::sort(names.begin(), names.end(), NameOrder);
  std::lock_guard<std::mutex> lock(mutex_);
  listed_folder_ = folder.empty() ? std::string("./") : folder;
  if (listed_folder_.back() != '/') listed_folder_ += '/';
  listed_files_ = std::move(regular);
  listed_time_ = std::chrono::steady_clock::now();
  return names;
}

std::vector<std::string> LinuxFileSystem::ListSubfolders(const std::string& folder) {
  std::vector<std::string> names;
  ListFolder(folder, [&](const std::string& name, const std::string&, EntryKind kind) {
    if (kind == EntryKind::kFolder) names.push_back(name);
  });
  std::sort(names.begin(), names.end(), NameOrder);
  return names;
}

bool LinuxFileSystem::IsRootFolder(const std::string& path) {
  return !path.empty() && path.find_first_not_of('/') == std::string::npos;
}

std::optional<FolderIdentity> LinuxFileSystem::Identity(const std::string& path) {
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0) return std::nullopt;
  return FolderIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

void LinuxFileSystem::DeleteFile(const std::string& path) {
  struct stat info {};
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
  while (done < bytes.size()) {
    ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      close(fd);
      unlink(path.c_str());
      throw Failure(61, std::string("Disk full or write error: ") + std::strerror(error));
    }
    done += static_cast<std::size_t>(written);
  }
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
  std::filesystem::create_directories(path, error);
  if (error) throw Failure(err::kPathNotFound, "Cannot create folder " + path + ": " + error.message());
}

}  // namespace qm::linux_platform
