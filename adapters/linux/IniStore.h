// A small per-user INI file of text values by section and key, shared by the settings store,
// the file-backed registry and the print programs that read the PDF writer's handshake.
//
// Format: "[section]" lines, then "key=value" lines; ";" or "#" starts a comment line. Section
// and key names match case-insensitively (ASCII), as on Windows. Any text round-trips: "\\",
// "\n", "\r", "\t" and "\xHH" escape backslashes, control characters, bytes that are not
// UTF-8 and blanks at either end; in names also "=", "[", "]", ";" and "#". A UTF-8
// byte-order mark at the start (as editors on Windows write) is read past.
// Nothing is cached: every read reads the file. A write re-reads, changes one value and
// replaces the file atomically (temporary file + rename in the same folder, mode 0600, under
// an exclusive lock on "<file>.lock" so two writers do not lose each other's values). Only a
// regular file is read: a file that is something else (a pipe, a device), or that cannot be
// read or parsed, reads as empty; the first write moves it aside as "<file>.bak" (or
// "<file>.bak1", ...) so its content is never lost, then starts a fresh file. The lock file is
// created owner-only without following links: a link at its name is replaced, its target
// never touched. A write waits for another writer's lock a bounded time, then fails.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Failure.h"

namespace qm::linux_platform {

// How long a write waits for another writer's lock before it gives up.
inline constexpr std::chrono::milliseconds kLockWait{2000};

// Raised by a write that gave up waiting for another writer's lock.
class LockTimeout : public Failure {
 public:
  using Failure::Failure;
};

class IniStore {
 public:
  explicit IniStore(std::string path, std::chrono::milliseconds lock_wait = kLockWait)
      : path_(std::move(path)), lock_wait_(lock_wait) {}

  const std::string& Path() const { return path_; }

  // The value, or nothing when the key, the file or a readable form of the file is missing.
  std::optional<std::string> Get(const std::string& section, const std::string& key) const;
  // Creates or replaces one value; creates the folder (0700) when missing. Raises a Failure
  // when the file cannot be written, LockTimeout when another writer held the lock for longer
  // than the lock wait. When the write had to move a damaged file aside, `moved_aside_as` gets
  // the name it is kept under, also when the write then fails.
  void Set(const std::string& section, const std::string& key, const std::string& value,
           std::string* moved_aside_as = nullptr);
  // Removes one value (an emptied section goes too); nothing to do when it is not there or the
  // file cannot be read. Raises a Failure when the file cannot be written.
  void Remove(const std::string& section, const std::string& key);

  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
  };
  using Document = std::vector<Section>;

  // Parses a whole file; nothing when it is damaged.
  static std::optional<Document> Parse(const std::string& text);
  static std::string Serialize(const Document& document);
  static std::string Escape(const std::string& text, bool is_name);
  // Nothing when an escape is malformed.
  static std::optional<std::string> Unescape(const std::string& text);

 private:
  std::string path_;
  std::chrono::milliseconds lock_wait_;
};

// How a file we read back was found. Unreadable: not a regular file (a pipe, a device, a
// folder; with kNotFollowed also a link), larger than allowed, or not readable.
enum class FileRead { kMissing, kRead, kUnreadable };
enum class Links { kFollowed, kNotFollowed };

// Reads a whole regular file of at most `max_size` bytes into `text`. Never waits: a pipe is
// refused, not opened for a writer that never comes; a device is never read from. Files that
// only we write are read with kNotFollowed, so a link planted at their name is not followed.
FileRead ReadRegularFile(const std::string& path, std::size_t max_size, Links links,
                         std::string& text);

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::string ConfigHome();

}  // namespace qm::linux_platform
