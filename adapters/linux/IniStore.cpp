// Reading and atomically rewriting the per-user INI files.
#include "adapters/linux/IniStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "adapters/files/AtomicFile.h"
#include "platform/Failure.h"
#include "text/AsciiCase.h"
#include "text/Utf8.h"

namespace qm::linux_platform {

namespace {

// Settings files are small; anything this large is not ours and reads as damaged.
constexpr std::size_t kMaxFileSize = 4 * 1024 * 1024;
// What an editor that writes a byte-order mark puts at the start of a UTF-8 file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Serialize puts this line at the top of every file it writes, and Parse skips it as a ';'
// comment.
constexpr const char* kHeader = "; Written by Quillmere. Edit only while the program is closed.\n";

// Only blanks and tabs are trimmed, so "  a=b\t" becomes "a=b". A line of blanks becomes empty.
std::string Trim(const std::string& text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// EACCES, EPERM and EROFS map to permission-denied, and every other error to the file-access
// error. The message carries the system's text for the error.
Failure WriteFailure(const std::string& what, const std::string& path, int error) {
  long number = error == EACCES || error == EPERM || error == EROFS ? err::kPermissionDenied
                                                                    : err::kPathFileAccessError;
  return Failure(number, "Cannot " + what + " " + path + ": " + std::strerror(error));
}

// Recurses up to the nearest path that exists, then makes each missing folder owner-only on the
// way back. With only "/h" present, "/h/.config/A" makes "/h/.config" and then "/h/.config/A".
// EEXIST is accepted since another process may create the folder in between.
void CreateFolderChain(const std::string& folder) {
  if (folder.empty()) return;
  struct stat info {};
  if (stat(folder.c_str(), &info) == 0) return;
  auto slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0) CreateFolderChain(folder.substr(0, slash));
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw WriteFailure("create the folder", folder, errno);
  }
}

// Opens the lock file, creating it owner-only, and never through a link: whatever else stands
// at its name (a link, a pipe) is replaced, and what a link points to is never touched.
int OpenLockFile(const std::string& lock) {
  // Each pass first tries to create the file exclusively. When the name is taken, it opens what is
  // there and keeps it only if it is a regular file; otherwise it unlinks the name and passes
  // again. After four passes it gives up.
  for (int attempt = 0; attempt < 4; ++attempt) {
    int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) throw WriteFailure("create the lock", lock, errno);
    // O_NONBLOCK stops a pipe at the name from blocking the open. O_NOFOLLOW makes a link fail
    // with ELOOP, which, like ENXIO, falls through to the unlink.
    fd = open(lock.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      struct stat info {};
      if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
      close(fd);
    } else if (errno == ENOENT) {
      continue;  // removed between the two opens: create it again
    } else if (errno != ELOOP && errno != ENXIO) {
      throw WriteFailure("open the lock", lock, errno);
    }
    // unlink removes only the name; a link's target is never touched.
    if (unlink(lock.c_str()) != 0 && errno != ENOENT) {
      throw WriteFailure("replace the lock", lock, errno);
    }
  }
  throw Failure(75, "Cannot create the lock " + lock);
}

// Holds an exclusive lock on "<file>.lock" for one read-change-write. Waits at most `wait` for
// another writer to let go of it.
class WriteLock {
 public:
  WriteLock(const std::string& path, std::chrono::milliseconds wait)
      : fd_(OpenLockFile(path + ".lock")) {
    // A non-blocking flock, polled every 20 ms, keeps the wait bounded. With a wait of 0, the
    // first EWOULDBLOCK already meets the deadline, so there is a single try.
    constexpr std::chrono::milliseconds kPoll{20};
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
      const int error = errno;
      if (error == EINTR) continue;
      // A failure other than a held lock is thrown at once as a write failure. A lock still held
      // at the deadline throws LockTimeout, which FileSettings catches apart.
      if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
        close(fd_);
        const std::string lock = path + ".lock";
        if (error != EWOULDBLOCK) throw WriteFailure("lock", lock, error);
        std::string description = "Cannot write " + path;
        description.append(": another program holds its lock ").append(lock);
        throw LockTimeout(err::kPermissionDenied, description);
      }
      std::this_thread::sleep_for(kPoll);
    }
  }
  // Closing the descriptor releases the flock, so the lock lasts exactly as long as this object.
  ~WriteLock() { close(fd_); }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

 private:
  int fd_;
};

// Returns the name the file is kept under.
std::string MoveAside(const std::string& path) {
  // Tries "<path>.bak", then ".bak1" up to ".bak999", taking the first name where lstat finds
  // nothing, so even a dangling link counts as taken. A failed rename throws at once rather than
  // trying the next name.
  for (int n = 0; n < 1000; ++n) {
    std::string target = path + ".bak" + (n == 0 ? std::string() : std::to_string(n));
    struct stat info {};
    if (lstat(target.c_str(), &info) == 0) continue;
    if (rename(path.c_str(), target.c_str()) == 0) return target;
    throw WriteFailure("move the damaged file aside:", path, errno);
  }
  throw Failure(err::kPathFileAccessError, "Cannot move the damaged file aside: " + path);
}

void WriteAtomically(const std::string& path, const std::string& text) {
  try {
    WriteFileAtomically(path, text);  // owner-only
  } catch (const AtomicFileError& e) {
    // Names the failed step: "replace" when putting the new file in place failed, "write" for any
    // earlier step.
    throw WriteFailure(e.step() == AtomicFileError::Step::kReplace ? "replace" : "write", path,
                       e.error_number());
  }
}

}  // namespace

// Gives kMissing only for ENOENT. Any other open failure, a file that is not regular, or one over
// max_size gives kUnreadable. text is complete only on kRead.
FileRead ReadRegularFile(const std::string& path, std::size_t max_size, Links links,
                         std::string& text) {
  // Without waiting: opening a pipe for reading would wait for a writer that never comes.
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                    (links == Links::kNotFollowed ? O_NOFOLLOW : 0);
  // kNotFollowed adds O_NOFOLLOW, so a link in the last path component fails to open rather than
  // being read.
  const int fd = open(path.c_str(), flags);
  if (fd < 0) return errno == ENOENT ? FileRead::kMissing : FileRead::kUnreadable;
  struct stat info {};
  // The size is checked before reading to refuse a large file cheaply. The check in the loop
  // catches a file that grows past the limit while it is read.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uintmax_t>(info.st_size) > max_size) {
    close(fd);
    return FileRead::kUnreadable;
  }
  text.clear();
  char buffer[16384];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      close(fd);
      return FileRead::kUnreadable;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    // The file may grow while it is read.
    if (text.size() > max_size) {
      close(fd);
      return FileRead::kUnreadable;
    }
  }
  close(fd);
  return FileRead::kRead;
}

// Output that Parse reads back unchanged. Backslash, LF, CR and tab get two-character escapes, and
// other control bytes and DEL become \xHH. A blank at the very start or end becomes \x20 because
// Parse trims blanks. Valid UTF-8 passes through whole, and a byte that starts no sequence is
// hex-escaped. For example, the key " a=b" becomes "\x20a\x3Db".
std::string IniStore::Escape(const std::string& text, bool is_name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  auto hex = [&](unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  };
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool at_edge = i == 0 || i + 1 == text.size();
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F || (c == ' ' && at_edge)) {
      hex(c);
    } else if (is_name && (c == '=' || c == '[' || c == ']' || c == ';' || c == '#')) {
      hex(c);
    } else if (c >= 0x80) {
      std::size_t length = utf8::SequenceLength(text, i);
      if (length == 0) {
        hex(c);
      } else {
        out.append(text, i, length);
        i += length;
        continue;
      }
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  return out;
}

// Reverses Escape. A trailing backslash, an unknown escape letter, or \x without two hex digits
// gives nothing, and Parse then rejects the whole file. Hex digits may be either case, so "\x3d"
// gives '='.
std::optional<std::string> IniStore::Unescape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i >= text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        // Two characters must follow the 'x'; "ab\x4" at the end of the text is rejected.
        if (i + 2 >= text.size()) return std::nullopt;
        auto digit = [](char c) -> int {
          if (c >= '0' && c <= '9') return c - '0';
          if (c >= 'A' && c <= 'F') return c - 'A' + 10;
          if (c >= 'a' && c <= 'f') return c - 'a' + 10;
          return -1;
        };
        int high = digit(text[i + 1]), low = digit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

// The whole document is rejected by any of these: invalid UTF-8, a '[' line not ending in ']', a
// key line before any section, a line with no '=' or starting with '=', a bad escape, or an empty
// key. Blank lines and ';' or '#' comment lines are skipped. Set moves a rejected file aside; Get
// treats it as having no value.
std::optional<IniStore::Document> IniStore::Parse(const std::string& whole) {
  // Editors on Windows start a UTF-8 file with a byte-order mark; it is no part of the text.
  const std::string_view text = std::string_view(whole).starts_with(kByteOrderMark)
                                    ? std::string_view(whole).substr(kByteOrderMark.size())
                                    : std::string_view(whole);
  // Must be UTF-8 throughout: everything we write is, so anything else is not our file.
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = utf8::SequenceLength(text, i);
    if (length == 0) return std::nullopt;
    i += length;
  }
  Document document;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    start = end + 1;
    // A trailing '\r' is dropped, so CR LF files read the same as LF files.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
    if (trimmed[0] == '[') {
      // Duplicate section names are kept as separate sections, in file order.
      if (trimmed.back() != ']') return std::nullopt;
      auto name = Unescape(Trim(trimmed.substr(1, trimmed.size() - 2)));
      if (!name) return std::nullopt;
      document.push_back({*name, {}});
      continue;
    }
    // The first '=' splits the line, which is why keys have their '=' hex-escaped. "a\x3Db=c=d"
    // gives key "a=b" and value "c=d".
    auto equals = trimmed.find('=');
    if (equals == std::string::npos || equals == 0 || document.empty()) return std::nullopt;
    auto key = Unescape(Trim(trimmed.substr(0, equals)));
    auto value = Unescape(Trim(trimmed.substr(equals + 1)));
    if (!key || !value || key->empty()) return std::nullopt;
    document.back().values.emplace_back(*key, *value);
  }
  return document;
}

// A blank line comes before each section, and values keep their stored order and duplicates.
// Comments and blank lines that were read are not written back.
std::string IniStore::Serialize(const Document& document) {
  std::string out = kHeader;
  for (const Section& section : document) {
    out += "\n[" + Escape(section.name, true) + "]\n";
    for (const auto& [key, value] : section.values) {
      out += Escape(key, true) + "=" + Escape(value, false) + "\n";
    }
  }
  return out;
}

// Reads without the write lock. A missing, unreadable or damaged file reads as no value.
std::optional<std::string> IniStore::Get(const std::string& section, const std::string& key) const {
  std::string text;
  if (ReadRegularFile(path_, kMaxFileSize, Links::kFollowed, text) != FileRead::kRead)
    return std::nullopt;
  auto document = Parse(text);
  if (!document) return std::nullopt;
  // Where a section or key appears twice, the first one counts, as Windows reads INI files.
  for (const Section& s : *document) {
    if (!EqualsIgnoreCase(s.name, section)) continue;
    for (const auto& [name, value] : s.values) {
      if (EqualsIgnoreCase(name, key)) return value;
    }
  }
  return std::nullopt;
}

void IniStore::Set(const std::string& section, const std::string& key, const std::string& value,
                   std::string* moved_aside_as) {
  // An empty key is refused because Parse rejects a line with an empty key. Writing one would make
  // the whole file read as damaged.
  if (key.empty()) throw InvalidCallFailure();
  auto slash = path_.rfind('/');
  // The folders are made before locking because the lock file lives beside the settings file.
  if (slash != std::string::npos && slash > 0) CreateFolderChain(path_.substr(0, slash));
  // The lock is held from before the read until after the write, so two writers cannot both start
  // from the old text and lose a change.
  WriteLock lock(path_, lock_wait_);

  std::string text;
  std::optional<Document> document;
  auto move_aside = [&] {
    std::string kept = MoveAside(path_);
    if (moved_aside_as != nullptr) *moved_aside_as = kept;
  };
  // A missing file starts an empty document. An unreadable or damaged one is renamed aside, its
  // new name goes to moved_aside_as, and the rewritten file holds only this value.
  switch (ReadRegularFile(path_, kMaxFileSize, Links::kFollowed, text)) {
    case FileRead::kMissing:
      document = Document{};
      break;
    case FileRead::kRead:
      document = Parse(text);
      if (!document) {
        move_aside();
        document = Document{};
      }
      break;
    case FileRead::kUnreadable:
      move_aside();
      document = Document{};
      break;
  }

  Section* target = nullptr;
  for (Section& s : *document) {
    if (EqualsIgnoreCase(s.name, section)) {
      target = &s;
      break;
    }
  }
  // Only the first matching section and key are changed, the ones Get returns. A match keeps its
  // stored spelling, while a new section or key takes the caller's.
  if (target == nullptr) {
    document->push_back({section, {}});
    target = &document->back();
  }
  bool replaced = false;
  for (auto& entry : target->values) {
    if (EqualsIgnoreCase(entry.first, key)) {
      entry.second = value;
      replaced = true;
      break;
    }
  }
  if (!replaced) target->values.emplace_back(key, value);
  WriteAtomically(path_, Serialize(*document));
}

void IniStore::Remove(const std::string& section, const std::string& key) {
  std::string text;
  // A missing, unreadable or damaged file has nothing to remove. Remove returns without locking
  // and leaves a damaged file in place.
  if (ReadRegularFile(path_, kMaxFileSize, Links::kFollowed, text) != FileRead::kRead) return;
  WriteLock lock(path_, lock_wait_);
  // Read again under the lock: a writer may have come in between.
  if (ReadRegularFile(path_, kMaxFileSize, Links::kFollowed, text) != FileRead::kRead) return;
  std::optional<Document> document = Parse(text);
  if (!document) return;
  bool removed = false;
  for (Section& s : *document) {
    if (!EqualsIgnoreCase(s.name, section)) continue;
    // Every matching key in every matching section is removed, duplicates included; Set changes
    // only the first.
    std::erase_if(s.values, [&](const auto& entry) {
      const bool match = EqualsIgnoreCase(entry.first, key);
      removed = removed || match;
      return match;
    });
  }
  // No rewrite happens when nothing matched. Matching sections left empty are dropped, even ones
  // that were already empty; empty sections of other names stay.
  if (!removed) return;
  std::erase_if(*document, [&](const Section& s) {
    return EqualsIgnoreCase(s.name, section) && s.values.empty();
  });
  WriteAtomically(path_, Serialize(*document));
}

// Uses $XDG_CONFIG_HOME only when absolute. Otherwise it takes $HOME when absolute, then this
// user's password-database home, then "/tmp", and appends "/.config". Trailing slashes go first,
// so "/home/u/" gives "/home/u/.config"; a home of "/" keeps its slash and gives "//.config".
std::string ConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  std::string folder;
  if (home != nullptr && home[0] == '/') {
    folder = home;
  } else {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // getpwuid_r returns 0 with found null when the user has no entry, so both are checked.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
      folder = found->pw_dir;
    } else {
      folder = "/tmp";
    }
  }
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  return folder + "/.config";
}

}  // namespace qm::linux_platform
