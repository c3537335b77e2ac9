// Whole-or-nothing files on POSIX: mkostemp, write, fsync, rename, fsync of the folder.
#include "adapters/files/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm {

namespace {

// Gives the folder that holds the temporary file and is flushed after the rename: "/data/out.pdf"
// gives "/data", "/out.pdf" gives "/" and a bare "out.pdf" gives ".".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

const char* StepText(AtomicFileError::Step step) {
  switch (step) {
    case AtomicFileError::Step::kCreate:
      return "create";
    case AtomicFileError::Step::kWrite:
      return "write";
    case AtomicFileError::Step::kReplace:
      return "replace";
  }
  // Reached only for a value outside the three steps, so that the function always returns some
  // text.
  return "write";
}

}  // namespace

AtomicFileError::AtomicFileError(Step step, int error_number)
    : std::runtime_error(std::string(StepText(step)) + ": " + std::strerror(error_number)),
      step_(step),
      error_number_(error_number) {}

AtomicFile::AtomicFile(std::string path, std::string_view temp_name) : path_(std::move(path)) {
  // With no name given, "/data/out.pdf" becomes "/data/out.pdf.XXXXXX"; with ".tmp-XXXXXX" it
  // becomes "/data/.tmp-XXXXXX". mkostemp needs the trailing six X's and rewrites them in place,
  // so afterwards temp_path_ holds the real name that the destructor and Commit use.
  temp_path_ =
      temp_name.empty() ? path_ + ".XXXXXX" : FolderOf(path_) + "/" + std::string(temp_name);
  fd_ = ::mkostemp(temp_path_.data(), O_CLOEXEC);  // created 0600, exclusively
  if (fd_ < 0) throw AtomicFileError(AtomicFileError::Step::kCreate, errno);
}

// Once Commit has renamed the file, its temporary name is gone, so only an uncommitted file is
// unlinked.
AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(temp_path_.c_str());
}

void AtomicFile::Fail(AtomicFileError::Step step, int error_number) {
  throw AtomicFileError(step, error_number);
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped. A call
// interrupted by a signal is retried, and a write that returns zero is reported as EIO so the loop
// cannot spin.
void AtomicFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(AtomicFileError::Step::kWrite, n < 0 ? errno : EIO);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void AtomicFile::Commit(std::optional<mode_t> mode) {
  if (mode && ::fchmod(fd_, *mode) != 0) Fail(AtomicFileError::Step::kWrite, errno);
  if (::fsync(fd_) != 0) Fail(AtomicFileError::Step::kWrite, errno);
  // fd_ is cleared before close so that the destructor never closes the descriptor a second time,
  // even when close fails.
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail(AtomicFileError::Step::kWrite, errno);
  if (::rename(temp_path_.c_str(), path_.c_str()) != 0)
    Fail(AtomicFileError::Step::kReplace, errno);
  // Set only after the rename, so any earlier failure leaves the destructor to remove the
  // temporary file.
  committed_ = true;
  // The rename is an entry of the folder: flushed, it survives a crash as well as the bytes do.
  // A file system that cannot flush a folder (EINVAL) has nothing more to do.
  const int folder = ::open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  const bool flushed = ::fsync(folder) == 0 || errno == EINVAL;
  // Saved before close, which may change errno.
  const int error = errno;
  ::close(folder);
  if (!flushed) throw AtomicFileError(AtomicFileError::Step::kReplace, error);
}

void WriteFileAtomically(const std::string& path, std::string_view bytes,
                         std::optional<mode_t> mode) {
  AtomicFile file(path);
  file.Write(bytes);
  file.Commit(mode);
}

bool MakeOwnerFolders(const std::string& folder) {
  // The search starts at index 1 so that a leading "/" never produces an empty part. For "/a/b" it
  // makes "/a" and then "/a/b". The last part uses npos, which takes the whole string, and folders
  // that already exist are accepted.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

}  // namespace qm
