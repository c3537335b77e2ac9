// The registry on Linux: one per-user INI file ($XDG_CONFIG_HOME/Tarnwick/registry.ini) with a
// section per key path ("HKEY_CURRENT_USER\Software\..."), value names as keys and "@" for a
// key's default value. Other programs of ours (the PDF writer printer) read it too.
#pragma once

#include <map>
#include <string>

#include "platform/Platform.h"

namespace qm::linux_platform {

class FileRegistry : public Registry {
 public:
  // `path` is the registry file; `application_folder` is where our own programs lie, for the
  // commands registered by default.
  FileRegistry(std::string path, const std::string& application_folder);

  bool SetCurrentUserValue(const std::string& key, const std::string& name,
                           const std::string& value) override;
  std::optional<std::string> GetClassesRootDefault(const std::string& key) override;
  // A value under the current user; nothing when it is missing. Our own readers (the default
  // printer, the PDF writer printer's handshake) use it; the application's logic only writes.
  std::optional<std::string> GetCurrentUserValue(const std::string& key, const std::string& name);
  // Removes a value under the current user, as if it had never been set; false when the store
  // refuses.
  bool RemoveCurrentUserValue(const std::string& key, const std::string& name);

  // The registry file of the current user.
  static std::string DefaultPath();
  // The section that holds a key, e.g. "HKEY_CURRENT_USER\Software\Tarnwick PDF Writer".
  static std::string CurrentUserSection(const std::string& key);
  static std::string ClassesRootSection(const std::string& key);

 private:
  std::string path_;
  // Answers for file-type keys that nobody registered: our own programs, which a user may
  // override by registering another command in the file.
  std::map<std::string, std::string> built_in_classes_;
};

}  // namespace qm::linux_platform
