// The converter's files on disk, through the POSIX calls that let it refuse what is not a
// regular file before opening it, read only what it needs, and create its temporary output
// exclusively.
#include "adapters/files/MessageFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

}  // namespace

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
