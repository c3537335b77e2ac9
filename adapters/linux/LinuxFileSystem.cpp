// Files and folders on Linux through POSIX calls, turned into Failures with the platform's
// numbers (53 file not found, 70 permission denied, 76 path not found).
#include "adapters/linux/LinuxFileSystem.h"

#include "platform/ListingOrder.h"
#include "text/FilePattern.h"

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
#include <string_view>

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
      return Failure(err::kPathFileAccessError,
                     "Path/File access error: " + path + " (" + std::strerror(error) + ")");
  }
}

std::string BaseName(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/')
    trimmed.pop_back();
  auto slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// The form a folder is kept under: one separator at the end, however many were given.
std::string FolderKey(const std::string& folder) {
  std::size_t end = folder.size();
  while (end > 0 && folder[end - 1] == '/')
    --end;
  if (end == 0) return folder.empty() ? std::string("./") : std::string("/");
  return folder.substr(0, end) + '/';
}

// The user's temporary folder: $TEMP, else $TMPDIR, else /tmp.
}  // namespace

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
      while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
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
  private_folders_.emplace_back(buffer.data());
  if (journal_) journal_->AddFolder(private_folders_.back());
  return private_folders_.back();
}

void LinuxFileSystem::RemoveTree(const std::string& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  private_folders_.erase(std::remove(private_folders_.begin(), private_folders_.end(), path),
                         private_folders_.end());
  if (journal_ && !std::filesystem::exists(std::filesystem::symlink_status(path, error)))
    journal_->RemoveFolder(path);
}

void LinuxFileSystem::RemovePrivateFolders() {
  std::vector<std::string> folders;
  folders.swap(private_folders_);
  for (const std::string& folder : folders)
    RemoveTree(folder);
}

bool LinuxFileSystem::HasModifiedTime(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0;
}

bool LinuxFileSystem::Fresh(std::chrono::steady_clock::time_point when) {
  return std::chrono::steady_clock::now() - when < kKeptLifetime;
}

LinuxFileSystem::PathStatus LinuxFileSystem::StatusOf(const std::string& path) {
  PathStatus status;
  struct stat info {};
  if (path.empty() || lstat(path.c_str(), &info) != 0) return status;
  status.found = true;
  status.is_link = S_ISLNK(info.st_mode);
  if (status.is_link) {
    struct stat target {};
    if (stat(path.c_str(), &target) == 0) {
      info = target;
    } else {
      status.dangling = true;
    }
  }
  status.mode = info.st_mode;
  status.device = info.st_dev;
  status.inode = info.st_ino;
  return status;
}

LinuxFileSystem::PathStatus LinuxFileSystem::KeptStatusOf(const std::string& path) {
  {
    // The walk asks about each folder several times in a row (is it a folder, which folder,
    // may it be entered) and again at every level above it; one look-up answers them all.
    std::lock_guard<std::mutex> lock(mutex_);
    if (keep_depth_ > 0) {
      auto it = kept_statuses_.find(path);
      if (it != kept_statuses_.end() && Fresh(it->second.when)) return it->second;
    }
  }
  PathStatus status = StatusOf(path);
  std::lock_guard<std::mutex> lock(mutex_);
  // Only folders are kept: anyone waiting for a file to appear or go during an import (the
  // window stays in use while the tree is walked) sees it at once.
  if (keep_depth_ > 0 && status.found && S_ISDIR(status.mode)) {
    status.when = std::chrono::steady_clock::now();
    kept_statuses_[path] = status;
  }
  return status;
}

std::optional<int> LinuxFileSystem::AttributesFrom(const std::string& path,
                                                   const PathStatus& status) {
  if (!status.found) return std::nullopt;
  int attributes = 0;
  if (S_ISDIR(status.mode)) {
    attributes |= attr::kDirectory;
  } else if (S_ISREG(status.mode)) {
    attributes |= attr::kArchive;
  }
  std::string name = BaseName(path);
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attributes |= attr::kHidden;
  if ((status.mode & S_IWUSR) == 0) attributes |= attr::kReadOnly;
  if (status.is_link) attributes |= attr::kReparsePoint;
  return attributes;
}

std::optional<int> LinuxFileSystem::Attributes(const std::string& path) {
  return AttributesFrom(path, KeptStatusOf(path));
}

std::optional<bool> LinuxFileSystem::AttributesEqual(const std::string& path, int attributes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const Entry* file = ListedFile(path)) {
      // The listing tells all but the read-only bit: a regular file is archive, a dot name
      // hidden, a link a reparse point. The mode is read only when it could change the answer.
      int known = attr::kArchive;
      if (file->name[0] == '.') known |= attr::kHidden;
      if (file->is_link) known |= attr::kReparsePoint;
      if (file->mode_known) {
        if ((file->mode & S_IWUSR) == 0) known |= attr::kReadOnly;
        return known == attributes;
      }
      if ((attributes & ~attr::kReadOnly) != known) return false;
    }
  }
  std::optional<int> actual = Attributes(path);
  if (!actual) return std::nullopt;
  return *actual == attributes;
}

bool LinuxFileSystem::OpenExisting(const std::string& path) {
  {
    // A regular file the kept listing has just named; one that vanished since is added and
    // reported by whoever opens it for real.
    std::lock_guard<std::mutex> lock(mutex_);
    if (ListedFile(path) != nullptr) return true;
  }
  // Opening with no access rights succeeds exactly when the path resolves, which is what stat
  // tells. Only regular files count: a pipe or device in a tree would block whoever reads it.
  PathStatus status = KeptStatusOf(path);
  return status.found && !status.dangling && S_ISREG(status.mode);
}

std::vector<LinuxFileSystem::Entry> LinuxFileSystem::ReadFolder(const std::string& folder) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) {
    int error = errno;
    if (error == ENOENT || error == ENOTDIR)
      throw Failure(err::kPathNotFound, "Path not found: " + folder);
    throw FailureFromErrno(error, folder);
  }
  const int dir_fd = dirfd(dir);
  std::vector<Entry> entries;
  while (dirent* listed = readdir(dir)) {
    const char* name = listed->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    Entry entry;
    entry.name = name;
    // The listing's own type field spares a look-up per entry, which keeps large trees fast;
    // links and file systems that leave the type out are looked up.
    if (listed->d_type == DT_DIR) {
      entry.kind = Kind::kFolder;
    } else if (listed->d_type == DT_REG) {
      entry.kind = Kind::kFile;
    } else if (listed->d_type == DT_LNK || listed->d_type == DT_UNKNOWN) {
      struct stat info {};
      entry.is_link = listed->d_type == DT_LNK;
      if (listed->d_type == DT_UNKNOWN && fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        entry.is_link = S_ISLNK(info.st_mode);
      }
      if (fstatat(dir_fd, name, &info, 0) == 0) {
        entry.kind = S_ISDIR(info.st_mode)   ? Kind::kFolder
                     : S_ISREG(info.st_mode) ? Kind::kFile
                                             : Kind::kOther;
        entry.mode_known = true;
        entry.mode = info.st_mode;
      }
    }
    entries.push_back(std::move(entry));
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return ListingOrder(a.name, b.name); });
  return entries;
}

const LinuxFileSystem::Entry* LinuxFileSystem::ListedFile(const std::string& path) {
  if (keep_depth_ == 0 || files_.empty()) return nullptr;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return nullptr;
  std::size_t end = slash;
  while (end > 0 && path[end - 1] == '/')
    --end;
  if (files_folder_.size() != end + 1 || path.compare(0, end, files_folder_, 0, end) != 0) {
    return nullptr;
  }
  const std::string_view name = std::string_view(path).substr(slash + 1);
  // The import asks about the names in listing order, each a few times in a row, and then once
  // more from the top: the entry at the cursor, the next one or the first one nearly always is it.
  auto is_at = [&](std::size_t i) { return i < files_.size() && files_[i].name == name; };
  std::size_t at = files_cursor_;
  if (!is_at(at)) {
    if (is_at(at + 1)) {
      ++at;
    } else if (is_at(0)) {
      at = 0;
    } else {
      auto it = std::lower_bound(
          files_.begin(), files_.end(), name,
          [](const Entry& entry, std::string_view n) { return ListingOrder(entry.name, n); });
      if (it == files_.end() || it->name != name) return nullptr;
      at = static_cast<std::size_t>(it - files_.begin());
    }
  }
  files_cursor_ = at;
  return &files_[at];
}

std::vector<std::string> LinuxFileSystem::ListFiles(const std::string& folder,
                                                    const std::string& pattern) {
  const std::string key = FolderKey(folder);
  std::vector<Entry> entries;
  bool kept = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = kept_listings_.find(key);
    if (it != kept_listings_.end()) {
      // A kept listing answers one file listing; the next one reads the folder again.
      if (Fresh(it->second.read)) {
        entries = std::move(it->second.entries);
        kept = true;
      }
      kept_listings_.erase(it);
    }
  }
  if (!kept) entries = ReadFolder(folder);
  std::vector<std::string> names;
  std::vector<Entry> regular;
  for (Entry& entry : entries) {
    if (entry.kind == Kind::kFolder || !MatchesFilePattern(pattern, entry.name)) continue;
    names.push_back(entry.name);
    if (entry.kind == Kind::kFile) regular.push_back(std::move(entry));
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (keep_depth_ > 0) {
    files_folder_ = key;
    files_ = std::move(regular);
    files_cursor_ = 0;
  }
  return names;
}

std::vector<std::string> LinuxFileSystem::ListSubfolders(const std::string& folder) {
  std::vector<Entry> entries = ReadFolder(folder);
  std::vector<std::string> names;
  for (const Entry& entry : entries) {
    if (entry.kind == Kind::kFolder) names.push_back(entry.name);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (keep_depth_ > 0) {
    kept_listings_[FolderKey(folder)] =
        Listing{std::move(entries), std::chrono::steady_clock::now()};
  }
  return names;
}

// Keeps listings from its beginning to its end.
class LinuxFileSystem::KeptImport : public FolderImportScope {
 public:
  explicit KeptImport(LinuxFileSystem& files) : files_(files) { files_.KeepListings(true); }
  ~KeptImport() override { files_.KeepListings(false); }
  KeptImport(const KeptImport&) = delete;
  KeptImport& operator=(const KeptImport&) = delete;

 private:
  LinuxFileSystem& files_;
};

std::unique_ptr<FolderImportScope> LinuxFileSystem::BeginFolderImport() {
  return std::make_unique<KeptImport>(*this);
}

void LinuxFileSystem::KeepListings(bool keep) {
  std::lock_guard<std::mutex> lock(mutex_);
  keep_depth_ = keep ? keep_depth_ + 1 : std::max(0, keep_depth_ - 1);
  // What the last file listing answered belongs to the import that began or ended.
  files_folder_.clear();
  std::vector<Entry>().swap(files_);
  if (keep_depth_ == 0) {
    std::unordered_map<std::string, Listing>().swap(kept_listings_);
    std::unordered_map<std::string, PathStatus>().swap(kept_statuses_);
  }
}

bool LinuxFileSystem::IsRootFolder(const std::string& path) {
  return !path.empty() && path.find_first_not_of('/') == std::string::npos;
}

std::optional<FolderIdentity> LinuxFileSystem::Identity(const std::string& path) {
  PathStatus status = KeptStatusOf(path);
  if (!status.found || status.dangling) return std::nullopt;
  return FolderIdentity{static_cast<std::uint64_t>(status.device),
                        static_cast<std::uint64_t>(status.inode)};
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
      throw Failure(err::kDiskFull,
                    std::string("Disk full or write error: ") + std::strerror(error));
    }
    done += static_cast<std::size_t>(written);
  }
  if (close(fd) != 0) {
    unlink(path.c_str());
    throw Failure(err::kDiskFull, "Write error: " + path);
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

}  // namespace qm::linux_platform
