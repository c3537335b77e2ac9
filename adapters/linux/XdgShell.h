// The desktop shell on Linux: opening files, folders and addresses with xdg-open (started from
// an argument list, never through a command interpreter) and the user's desktop folder.
#pragma once

#include "platform/Platform.h"

namespace qm::linux_platform {

class XdgShell : public Shell {
 public:
  void Open(const std::string& target) override;
  // Nothing on Linux listens for association changes.
  void ChangeNotify() override {}
  std::string DesktopFolder() override;
};

// The desktop folder as the user's XDG configuration names it ($XDG_CONFIG_HOME/user-dirs.dirs,
// the file xdg-user-dir reads), else ~/Desktop. Empty when the home folder is unknown.
std::string XdgDesktopFolder(const std::string& config_home, const std::string& home);

}  // namespace qm::linux_platform
