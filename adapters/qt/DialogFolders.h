// Where each file dialog of the program opens: where that dialog was last used, as the desktop
// the program was written for does it, else the user's home folder — never the working folder
// the program happened to be started in ("/" from a desktop menu). The folders are kept while
// the program runs and, between starts, in a small store of their own (not the settings file:
// the folder the import writes there is never read back).
#pragma once

#include <map>
#include <string>

namespace qm::qt {

class DialogFolders {
 public:
  // `store` keeps the folders between starts; `home` is where a dialog opens without one.
  DialogFolders(std::string store, std::string home);

  // $XDG_STATE_HOME/Tarnwick/Quillmere-dialogs.ini, or the same under ~/.local/state.
  static std::string DefaultStore();
  // The most the store may be before it is taken for damaged.
  static constexpr std::size_t kMaxStoreBytes = 64 * 1024;

  // The folder `dialog` opens in: the one it was last used in while that is still a folder,
  // else home.
  std::string InitialFolder(const std::string& dialog) const;
  // `dialog` was used in `folder`: kept for this run and written to the store. A store that
  // cannot be written costs only the memory across starts: nothing is raised.
  void Remember(const std::string& dialog, const std::string& folder);

  const std::string& Store() const { return store_; }

 private:
  std::string store_;
  std::string home_;
  std::map<std::string, std::string> folders_;
};

}  // namespace qm::qt
