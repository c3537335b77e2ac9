// Registry keys and values kept in a per-user INI file.
#include "adapters/linux/FileRegistry.h"

#include <cctype>

#include "adapters/linux/IniStore.h"
#include "text/AsciiCase.h"

namespace qm::linux_platform {

namespace {

// An empty value name stands for the key's default value, which the file keeps under this name.
constexpr const char* kDefaultValueName = "@";
constexpr const char* kRtfPrintProgram = "quillmere-rtfprint";

// For example, SetCurrentUserValue("Software\\X", "", "v") writes the line "@=v" in the section
// [HKEY_CURRENT_USER\Software\X].
std::string ValueName(const std::string& name) {
  return name.empty() ? kDefaultValueName : name;
}

// The command text as the launcher splits it: quoted when the path holds blanks.
std::string CommandFor(const std::string& program) {
  // A path with no blank or tab is returned unchanged. "/opt/app dir/x" becomes "\"/opt/app
  // dir/x\"", so the launcher keeps it as one word.
  if (program.find_first_of(" \t") == std::string::npos) return program;
  return "\"" + program + "\"";
}

}  // namespace

FileRegistry::FileRegistry(std::string path, const std::string& application_folder)
    : path_(std::move(path)) {
  // The map key is lowered so that GetClassesRootDefault, which lowers its argument, finds it in
  // any letter case.
  built_in_classes_[LowerAscii(kWordPadServerKey)] =
      CommandFor(application_folder + "/" + kRtfPrintProgram);
}

std::string FileRegistry::DefaultPath() {
  return ConfigHome() + "/Tarnwick/registry.ini";
}

std::string FileRegistry::CurrentUserSection(const std::string& key) {
  return "HKEY_CURRENT_USER\\" + key;
}

std::string FileRegistry::ClassesRootSection(const std::string& key) {
  return "HKEY_CLASSES_ROOT\\" + key;
}

// Each call opens a fresh IniStore on the file, so every write reads, changes and rewrites the
// whole file. Any exception becomes false.
bool FileRegistry::SetCurrentUserValue(const std::string& key, const std::string& name,
                                       const std::string& value) {
  try {
    IniStore(path_).Set(CurrentUserSection(key), ValueName(name), value);
    return true;
  } catch (...) {
    return false;
  }
}

bool FileRegistry::RemoveCurrentUserValue(const std::string& key, const std::string& name) {
  try {
    IniStore(path_).Remove(CurrentUserSection(key), ValueName(name));
    return true;
  } catch (...) {
    return false;
  }
}

// A missing, unreadable or damaged file gives nothing here, the same as a missing value.
std::optional<std::string> FileRegistry::GetCurrentUserValue(const std::string& key,
                                                             const std::string& name) {
  return IniStore(path_).Get(CurrentUserSection(key), ValueName(name));
}

std::optional<std::string> FileRegistry::GetClassesRootDefault(const std::string& key) {
  // A command registered in the file wins. The built-in one answers only when the file has none
  // for this key.
  auto value = IniStore(path_).Get(ClassesRootSection(key), kDefaultValueName);
  if (value) return value;
  auto built_in = built_in_classes_.find(LowerAscii(key));
  if (built_in != built_in_classes_.end()) return built_in->second;
  return std::nullopt;
}

}  // namespace qm::linux_platform
