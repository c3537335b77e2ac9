// A small per-user INI file of text values by section and key, shared by the settings store,
// the file-backed registry and the print programs that read the PDF writer's handshake.
//
// Format: "[section]" lines, then "key=value" lines; ";" or "#" starts a comment line. Section
// and key names match case-insensitively (ASCII), as on Windows. Any text round-trips: "\\",
// "\n", "\r", "\t" and "\xHH" escape backslashes, control characters, bytes that are not
// UTF-8 and blanks at either end; in names also "=", "[", "]", ";" and "#".
// Nothing is cached: every read reads the file. A write re-reads, changes one value and
// replaces the file atomically (temporary file + rename in the same folder, mode 0600, under
// an exclusive lock so two writers do not lose each other's values). A file that cannot be
// read or parsed reads as empty; the first write moves it aside as "<file>.bak" (or
// "<file>.bak1", ...) so its content is never lost, then starts a fresh file.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm::linux_platform {

class IniStore {
 public:
  explicit IniStore(std::string path) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }

  // The value, or nothing when the key, the file or a readable form of the file is missing.
  std::optional<std::string> Get(const std::string& section, const std::string& key) const;
  // Creates or replaces one value; creates the folder (0700) when missing. Raises a Failure
  // when the file cannot be written.
  void Set(const std::string& section, const std::string& key, const std::string& value);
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
};

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::string ConfigHome();

}  // namespace qm::linux_platform
