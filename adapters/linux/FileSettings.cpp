// Settings kept in per-user INI files.
#include "adapters/linux/FileSettings.h"

#include "adapters/linux/IniStore.h"

namespace qm::linux_platform {

namespace {

// Application and section names become folder and file names: keep them to plain names.
bool IsPlainName(const std::string& name) {
  // Rejects empty names, "." and "..", and any name holding '/' or a NUL, so that app and section
  // each stay a single path component under config_home_.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

FileSettings::FileSettings(std::string config_home, std::chrono::milliseconds lock_wait)
    : config_home_(std::move(config_home)), lock_wait_(lock_wait) {}

std::string FileSettings::FileFor(const std::string& app, const std::string& section) const {
  if (!IsPlainName(app) || !IsPlainName(section)) {
    throw InvalidCallFailure();
  }
  // For example, config_home_ "/home/u/.config", app "A" and section "S" give
  // "/home/u/.config/A/S.ini".
  return config_home_ + "/" + app + "/" + section + ".ini";
}

std::optional<std::string> FileSettings::GetSetting(const std::string& app,
                                                    const std::string& section,
                                                    const std::string& key) {
  // The section name is used twice: for the file and for the [section] inside it.
  return IniStore(FileFor(app, section)).Get(section, key);
}

void FileSettings::SaveSetting(const std::string& app, const std::string& section,
                               const std::string& key, const std::string& value) {
  const std::string file = FileFor(app, section);
  std::string moved_aside_as;
  try {
    // After a lock time-out, the wait is 0, so the next write tries the lock only once. A write
    // that succeeds turns waiting for lock_wait_ back on.
    IniStore(file, waits_for_lock_ ? lock_wait_ : std::chrono::milliseconds(0))
        .Set(section, key, value, &moved_aside_as);
    waits_for_lock_ = true;
  } catch (const LockTimeout&) {
    waits_for_lock_ = false;
    throw;
  } catch (...) {
    // The damaged file may have been moved aside before the write failed. It is recorded anyway,
    // so the caller still learns where it went.
    if (!moved_aside_as.empty()) set_aside_.push_back({file, moved_aside_as});
    throw;
  }
  if (!moved_aside_as.empty()) set_aside_.push_back({file, moved_aside_as});
}

std::string FileSettings::Location(const std::string& app, const std::string& section) {
  return FileFor(app, section);
}

std::vector<SetAsideStore> FileSettings::TakeSetAside() {
  std::vector<SetAsideStore> taken;
  // The swap hands over the recorded files and leaves the list empty, so each one is reported
  // once.
  taken.swap(set_aside_);
  return taken;
}

}  // namespace qm::linux_platform
