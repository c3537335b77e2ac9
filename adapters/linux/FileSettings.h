// The per-user settings store on Linux: one INI file per application and section under the
// user's configuration folder ($XDG_CONFIG_HOME/Tarnwick/Quillmere.ini, section [Quillmere]).
// Application and section name a file and are taken as given; keys match in any letter case.
// A write waits for another program's lock on the file at most the lock wait; once one has
// given up, the next writes only try the lock, without waiting, until one gets through.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "adapters/linux/IniStore.h"
#include "platform/Platform.h"

namespace qm::linux_platform {

class FileSettings : public Settings {
 public:
  // `config_home` is the user's configuration folder (ConfigHome() in the program).
  explicit FileSettings(std::string config_home, std::chrono::milliseconds lock_wait = kLockWait);

  std::optional<std::string> GetSetting(const std::string& app, const std::string& section,
                                        const std::string& key) override;
  void SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                   const std::string& value) override;
  std::string Location(const std::string& app, const std::string& section) override;
  std::vector<SetAsideStore> TakeSetAside() override;

  // The file that holds an application's section.
  std::string FileFor(const std::string& app, const std::string& section) const;
  // Whether the next write waits for another program's lock.
  bool WaitsForLock() const { return waits_for_lock_; }

 private:
  std::string config_home_;
  std::chrono::milliseconds lock_wait_;
  bool waits_for_lock_ = true;
  std::vector<SetAsideStore> set_aside_;
};

}  // namespace qm::linux_platform
