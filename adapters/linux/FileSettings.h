// The per-user settings store on Linux: one INI file per application and section under the
// user's configuration folder ($XDG_CONFIG_HOME/Tarnwick/Quillmere.ini, section [Quillmere]).
// Application and section name a file and are taken as given; keys match in any letter case.
#pragma once

#include <string>

#include "platform/Platform.h"

namespace qm::linux_platform {

class FileSettings : public Settings {
 public:
  // `config_home` is the user's configuration folder (ConfigHome() in the program).
  explicit FileSettings(std::string config_home);

  std::optional<std::string> GetSetting(const std::string& app, const std::string& section,
                                        const std::string& key) override;
  void SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                   const std::string& value) override;

  // The file that holds an application's section.
  std::string FileFor(const std::string& app, const std::string& section) const;

 private:
  std::string config_home_;
};

}  // namespace qm::linux_platform
