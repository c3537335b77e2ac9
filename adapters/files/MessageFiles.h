// Message files and converter outputs on disk (POSIX): the message file, opened only when it
// is a regular file and read where needed, and the output file, written beside its final name
// and renamed over it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "converter/CompoundFile.h"
#include "converter/ConvertError.h"

namespace qm {

class AtomicFile;

// A message file open for reading.
class MessageFile final : public ByteSource {
 public:
  // Opens only a regular file, and never waits on a FIFO or a device. Throws FileError
  // 'Cannot open the message file "PATH": REASON'.
  static std::shared_ptr<const MessageFile> Open(const std::filesystem::path& path);
  ~MessageFile() override;
  MessageFile(const MessageFile&) = delete;
  MessageFile& operator=(const MessageFile&) = delete;

  std::uint64_t Size() const override { return size_; }
  void Read(std::uint64_t offset, std::span<std::uint8_t> out) const override;
  // Whether path names this very file, after links: the same device and inode.
  bool IsSameFile(const std::filesystem::path& path) const;

 private:
  MessageFile(std::string path, int fd, std::uint64_t size, std::uint64_t device,
              std::uint64_t inode)
      : path_(std::move(path)), fd_(fd), size_(size), device_(device), inode_(inode) {}

  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

// An output file that appears whole or not at all: the bytes go to a temporary file in the
// output's folder (a short name of its own, so any output name that fits the folder works),
// which Commit renames over the output. Without Commit the temporary file is removed. A link
// at the output's name is replaced by the file, never followed.
class OutputFile {
 public:
  // The temporary file's name: fixed, whatever the output's; the X's are made unique.
  static constexpr std::string_view kDefaultTempName = ".msg2rtf-XXXXXX";

  // Throws FileError 'Cannot create the output file "PATH": REASON'.
  explicit OutputFile(const std::filesystem::path& path,
                      std::string_view temp_name = kDefaultTempName);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Both throw ConvertError 'Cannot write the output file "PATH": REASON'.
  void Write(std::string_view bytes);
  void Commit();

 private:
  [[noreturn]] void WriteFailed(int error_number) const;

  std::filesystem::path path_;
  std::unique_ptr<AtomicFile> file_;
};

// A temporary file's name that says whose it is: `prefix`, this process's id, "@", this host's
// name, then the six characters OutputFile makes unique ("-XXXXXX").
std::string OwnedTempName(std::string_view prefix);

// Removes the temporary files of `prefix` that no process will rename any more: those named
// with OwnedTempName whose process on this host has ended, and any of the prefix's (also the
// older names without an owner) not changed for `age`. Only the user's own regular files.
// Returns how many went.
std::size_t RemoveStaleTemporaries(const std::filesystem::path& folder, std::string_view prefix,
                                   std::chrono::seconds age);

}  // namespace qm
