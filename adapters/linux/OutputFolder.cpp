// The output folder: made, probed by a file made and removed, and claimed with an open file
// description lock (Linux's OFD locks: they belong to the open file, not to the process, and
// work over NFS as POSIX locks do).
#include "adapters/linux/OutputFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/Failure.h"

namespace qm::linux_platform {

namespace {

namespace fs = std::filesystem;

// The lock file's bytes that are locked: the gate, held a moment while a run decides, and the
// claim, held by the run (shared by the shards of one job, alone otherwise).
constexpr off_t kGateByte = 0;
constexpr off_t kClaimByte = 1;
// More than a lock file's text ever takes; what is beyond it is not read.
constexpr std::size_t kMostText = 4096;
constexpr const char* kProbeName = "/.quillmere-batch-probe-XXXXXX";

Failure FolderFailure(const std::string& text) {
  return Failure(err::kPathFileAccessError, text);
}

std::string Reason(int error) {
  return std::strerror(error);
}

// Makes a file in `folder` and removes it; the error number when it cannot be made.
int ProbeFolder(const std::string& folder) {
  std::string name = folder + kProbeName;
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  ::unlink(name.c_str());
  return 0;
}

bool Lock(int fd, short type, off_t byte, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

std::string HostName() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return "an unknown host";
  return name.data();
}

// The "key=value" lines of the lock file.
std::string Field(const std::string& text, const std::string& key) {
  const std::string start = key + "=";
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, start.size(), start) == 0)
      return text.substr(at + start.size(), end - at - start.size());
    at = end + 1;
  }
  return {};
}

std::string ReadText(int fd) {
  std::string text(kMostText, '\0');
  const ssize_t got = ::pread(fd, text.data(), text.size(), 0);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

// Releases the gate when the decision is made, however it ends.
class Gate {
 public:
  explicit Gate(int fd) : fd_(fd) {
    if (!Lock(fd_, F_WRLCK, kGateByte, true))
      throw std::system_error(errno, std::generic_category());
  }
  ~Gate() { Lock(fd_, F_UNLCK, kGateByte, false); }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

 private:
  int fd_;
};

// Closes the lock file unless the claim keeps it.
struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

void PrepareOutputFolder(const std::string& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw FolderFailure("cannot make the folder " + folder + ": " + error.message());
  if (!fs::is_directory(folder, error)) throw FolderFailure(folder + " is not a folder");
  if (const int probe = ProbeFolder(folder); probe != 0)
    throw FolderFailure("cannot write in the folder " + folder + ": " + Reason(probe));
}

void CheckWritableFile(const std::string& path) {
  std::error_code error;
  const fs::path file = fs::absolute(path, error);
  if (error) throw FolderFailure(path + ": " + error.message());
  if (fs::is_directory(file, error)) throw FolderFailure(path + " is a folder");
  const std::string folder = file.parent_path().string();
  if (!fs::is_directory(folder, error)) {
    throw FolderFailure(path + ": " +
                        (fs::exists(folder, error) ? Reason(ENOTDIR) : Reason(ENOENT)));
  }
  if (const int probe = ProbeFolder(folder); probe != 0)
    throw FolderFailure(path + ": " + Reason(probe));
}

std::unique_ptr<FolderClaim> FolderClaim::Take(const std::string& folder, const std::string& job,
                                               std::string& holder) {
  const std::string path = folder + "/" + kFolderLockName;
  // A run that ends removes the lock file when no one else holds it; one that opened it just
  // before then finds its file gone from the folder, and opens the new one.
  for (int attempt = 0;; ++attempt) {
    // Without following a link, and without waiting on something that is not a file.
    FileCloser file{
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644)};
    if (file.fd < 0) {
      const int error = errno;
      throw FolderFailure("cannot open the lock file " + path + ": " +
                          (error == ELOOP ? std::string("it is a symbolic link") : Reason(error)));
    }
    struct stat status {};
    if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode))
      throw FolderFailure("cannot use the lock file " + path + ": it is not a regular file");
    try {
      const Gate gate(file.fd);
      struct stat named {};
      if (::lstat(path.c_str(), &named) != 0 || named.st_ino != status.st_ino ||
          named.st_dev != status.st_dev) {
        if (attempt < 100) continue;
        throw std::system_error(EAGAIN, std::generic_category());
      }
      if (Lock(file.fd, F_WRLCK, kClaimByte, false)) {
        // Free: this run takes it, and says so for the runs that come later.
        const std::string text =
            "pid=" + std::to_string(::getpid()) + "\nhost=" + HostName() + "\njob=" + job + "\n";
        if (::ftruncate(file.fd, 0) != 0 ||
            ::pwrite(file.fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
          throw std::system_error(errno, std::generic_category());
        }
        // The shards of a job share it; a run alone keeps it to itself.
        if (!job.empty() && !Lock(file.fd, F_RDLCK, kClaimByte, false))
          throw std::system_error(errno, std::generic_category());
      } else if (errno != EAGAIN && errno != EACCES) {
        throw std::system_error(errno, std::generic_category());
      } else {
        const std::string text = ReadText(file.fd);
        const bool same_job = !job.empty() && Field(text, "job") == job;
        if (!same_job || !Lock(file.fd, F_RDLCK, kClaimByte, false)) {
          const std::string pid = Field(text, "pid");
          const std::string host = Field(text, "host");
          holder = "process " + (pid.empty() ? std::string("?") : pid) + " on " +
                   (host.empty() ? std::string("an unknown host") : host);
          const std::string other_job = Field(text, "job");
          if (!other_job.empty()) holder += ", job " + other_job;
          return nullptr;
        }
      }
    } catch (const std::system_error& error) {
      throw FolderFailure("cannot lock " + path + ": " + Reason(error.code().value()));
    }
    std::unique_ptr<FolderClaim> claim(new FolderClaim(file.fd, path));
    file.fd = -1;
    return claim;
  }
}

FolderClaim::~FolderClaim() {
  // The last holder removes the file, so a finished run leaves the folder as it found it. A
  // killed one leaves the file without a lock, which the next run takes as free.
  if (Lock(fd_, F_WRLCK, kGateByte, true)) {
    struct stat status {};
    struct stat named {};
    if (Lock(fd_, F_WRLCK, kClaimByte, false) && ::fstat(fd_, &status) == 0 &&
        ::lstat(path_.c_str(), &named) == 0 && named.st_ino == status.st_ino &&
        named.st_dev == status.st_dev) {
      ::unlink(path_.c_str());
    }
  }
  ::close(fd_);
}

}  // namespace qm::linux_platform
