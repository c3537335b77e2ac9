// Settings kept in per-user INI files.
#include "adapters/linux/FileSettings.h"

#include "adapters/linux/IniStore.h"

namespace qm::linux_platform {

namespace {

// Application and section names become folder and file names: keep them to plain names.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

FileSettings::FileSettings(std::string config_home) : config_home_(std::move(config_home)) {}

std::string FileSettings::FileFor(const std::string& app, const std::string& section) const {
  if (!IsPlainName(app) || !IsPlainName(section)) {
    throw InvalidCallFailure();
  }
  return config_home_ + "/" + app + "/" + section + ".ini";
}

std::optional<std::string> FileSettings::GetSetting(const std::string& app,
                                                    const std::string& section,
                                                    const std::string& key) {
  return IniStore(FileFor(app, section)).Get(section, key);
}

void FileSettings::SaveSetting(const std::string& app, const std::string& section,
                               const std::string& key, const std::string& value) {
  IniStore(FileFor(app, section)).Set(section, key, value);
}

}  // namespace qm::linux_platform
