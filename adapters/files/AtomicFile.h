// A file that appears whole or not at all, and stays so after a crash: the bytes go to a
// temporary file created exclusively in the target's folder, which is flushed to disk, renamed
// over the target, and the folder flushed so that the rename lasts too. Settings, the registry,
// the run journal and every converter output are written this way.
#pragma once

#include <sys/types.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qm {

// Which step failed, and the system's reason (errno).
class AtomicFileError : public std::runtime_error {
 public:
  enum class Step { kCreate, kWrite, kReplace };
  AtomicFileError(Step step, int error_number);
  Step step() const { return step_; }
  int error_number() const { return error_number_; }

 private:
  Step step_;
  int error_number_;
};

class AtomicFile {
 public:
  // The temporary file is `temp_name` in the target's folder with its trailing X's made unique
  // (path + ".XXXXXX" when empty), created owner-only; nothing at that name is followed.
  // Throws AtomicFileError kCreate.
  explicit AtomicFile(std::string path, std::string_view temp_name = {});
  // Without Commit, the temporary file is removed.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Throws AtomicFileError kWrite.
  void Write(std::string_view bytes);
  // Gives the file `mode` (else it stays owner-only), flushes it, renames it over the target
  // (a link there is replaced, never followed) and flushes the folder. Throws AtomicFileError
  // kWrite (flushing) or kReplace (the rename).
  void Commit(std::optional<mode_t> mode = std::nullopt);

 private:
  [[noreturn]] void Fail(AtomicFileError::Step step, int error_number);

  std::string path_;
  std::string temp_path_;
  int fd_ = -1;
  bool committed_ = false;
};

// Makes `folder` and the folders above it that are missing, owner-only. False when one cannot
// be made.
bool MakeOwnerFolders(const std::string& folder);

// The whole of `bytes` as the file `path`, owner-only unless `mode` says otherwise.
void WriteFileAtomically(const std::string& path, std::string_view bytes,
                         std::optional<mode_t> mode = std::nullopt);

}  // namespace qm
