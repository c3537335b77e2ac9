// The converter's files on disk, through the POSIX calls that let it refuse what is not a
// regular file before opening it, read only what it needs, and create its temporary output
// exclusively.
#include "adapters/files/MessageFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "adapters/files/AtomicFile.h"

namespace qm {
namespace {

constexpr std::string_view kCannotOpenMessage = "Cannot open the message file";
constexpr std::string_view kCannotReadMessage = "Cannot read the message file";
constexpr std::string_view kCannotCreateOutput = "Cannot create the output file";
constexpr std::string_view kCannotWriteOutput = "Cannot write the output file";
constexpr std::string_view kIsAFolder = "it is a folder";
constexpr std::string_view kNotARegularFile = "it is not a regular file";

std::string Text(std::string_view what, const std::filesystem::path& path,
                 std::string_view reason) {
  std::string text(what);
  text += " \"";
  text += path.string();
  text += "\": ";
  text += reason;
  return text;
}

FileError SystemError(std::string_view what, const std::filesystem::path& path, int error) {
  return FileError(Text(what, path, std::strerror(error)), error);
}

// A folder, FIFO, socket or device is refused with a reason; nullptr for a regular file.
const std::string_view* WrongKind(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  return S_ISDIR(mode) ? &kIsAFolder : &kNotARegularFile;
}

// The process's file-creation mask. Read from the kernel's status where it shows it: setting
// the mask to read it back would, for a moment, give files that other threads create the
// wrong permissions.
mode_t CreationMask() {
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned int mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr)
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

constexpr std::size_t kUniqueLength = 7;  // "-XXXXXX"
constexpr std::size_t kMaxHostLength = 64;

// The host's name as a file name may hold it.
std::string HostForNames() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  std::string host;
  for (const char* c = name; *c != '\0' && host.size() < kMaxHostLength; ++c) {
    const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                       (*c >= '0' && *c <= '9') || *c == '.' || *c == '_' || *c == '-';
    host += plain ? *c : '_';
  }
  return host.empty() ? "localhost" : host;
}

// Whether a process with this id runs on this host (one of another user counts as running).
bool ProcessRuns(long pid) {
  if (pid <= 0) return true;  // nothing to go by: left to the age rule
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace

std::string OwnedTempName(std::string_view prefix) {
  return std::string(prefix) + std::to_string(::getpid()) + "@" + HostForNames() + "-XXXXXX";
}

std::size_t RemoveStaleTemporaries(const std::filesystem::path& folder, std::string_view prefix,
                                   std::chrono::seconds age) {
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return 0;
  const std::string host = HostForNames();
  const std::time_t now = std::time(nullptr);
  const uid_t user = ::getuid();
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name.substr(0, prefix.size()) != prefix) continue;
    // The owner's id and host: "<pid>@<host>" between the prefix and the unique part; the
    // older names have only the unique part's six characters.
    const std::string_view rest = name.substr(prefix.size());
    const bool owned = rest.size() > kUniqueLength && rest[rest.size() - kUniqueLength] == '-';
    if (!owned && rest.size() != kUniqueLength - 1) continue;
    struct stat st {};
    if (::fstatat(::dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || st.st_uid != user) {
      continue;
    }
    bool stale = now - st.st_mtime > age.count();
    const std::string_view owner = owned ? rest.substr(0, rest.size() - kUniqueLength) : "";
    const std::size_t at = owner.find('@');
    if (!stale && at != std::string_view::npos && owner.substr(at + 1) == host) {
      const std::string_view digits = owner.substr(0, at);
      long pid = 0;
      auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
      stale = error == std::errc() && end == digits.data() + digits.size() && !ProcessRuns(pid);
    }
    if (stale && ::unlinkat(::dirfd(listing), entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(listing);
  return removed;
}

std::shared_ptr<const MessageFile> MessageFile::Open(const std::filesystem::path& path) {
  // Looked at before it is opened: opening a FIFO waits for a writer, and opening a device can
  // act on it.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw SystemError(kCannotOpenMessage, path, errno);
  if (const auto* kind = WrongKind(st.st_mode))
    throw FileError(Text(kCannotOpenMessage, path, *kind), 0);
  // Non-blocking, for a FIFO put at the name after the look.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw SystemError(kCannotOpenMessage, path, errno);
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    throw SystemError(kCannotOpenMessage, path, error);
  }
  if (const auto* kind = WrongKind(st.st_mode)) {
    ::close(fd);
    throw FileError(Text(kCannotOpenMessage, path, *kind), 0);
  }
  return std::shared_ptr<const MessageFile>(new MessageFile(
      path.string(), fd, static_cast<std::uint64_t>(st.st_size), st.st_dev, st.st_ino));
}

MessageFile::~MessageFile() {
  if (fd_ >= 0) ::close(fd_);
}

void MessageFile::Read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n =
        ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ConvertError(Text(kCannotReadMessage, path_, std::strerror(errno)));
    if (n == 0)
      throw ConvertError(Text(kCannotReadMessage, path_, "it became shorter while it was read"));
    done += static_cast<std::size_t>(n);
  }
}

bool MessageFile::IsSameFile(const std::filesystem::path& path) const {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
}

OutputFile::OutputFile(const std::filesystem::path& path, std::string_view temp_name)
    : path_(path) {
  // A folder, FIFO or device at the name is refused; a link there is replaced like a file, so
  // what it points to is never looked at.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    if (const auto* kind = WrongKind(st.st_mode))
      throw FileError(Text(kCannotCreateOutput, path, *kind), 0);
  }
  // Exclusive creation: nothing at that name is opened or followed, links included; the file
  // is the owner's alone until it is complete.
  try {
    file_ = std::make_unique<AtomicFile>(path.string(), temp_name);
  } catch (const AtomicFileError& e) {
    throw SystemError(kCannotCreateOutput, path, e.error_number());
  }
}

OutputFile::~OutputFile() = default;

void OutputFile::WriteFailed(int error_number) const {
  throw ConvertError(Text(kCannotWriteOutput, path_, std::strerror(error_number)));
}

void OutputFile::Write(std::string_view bytes) {
  try {
    file_->Write(bytes);
  } catch (const AtomicFileError& e) {
    WriteFailed(e.error_number());
  }
}

void OutputFile::Commit() {
  try {
    // The output gets the permissions a newly created file gets.
    file_->Commit(0666 & ~CreationMask());
  } catch (const AtomicFileError& e) {
    WriteFailed(e.error_number());
  }
}

}  // namespace qm
