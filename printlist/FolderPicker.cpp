// The folder chooser's call and its return rule, whatever dialog the platform shows.
#include "printlist/FolderPicker.h"

namespace qm {

namespace {

std::string& InitialFolderStore() {
  static std::string initial;
  return initial;
}

// The chooser's answer in the form callers rely on: cut at a U+0000 as a path buffer would be,
// the root as one separator, other folders without trailing separators.
std::string ReturnForm(std::string chosen, char separator) {
  if (auto nul = chosen.find('\0'); nul != std::string::npos) chosen.resize(nul);
  if (chosen.empty()) return chosen;
  if (chosen.find_first_not_of(separator) == std::string::npos) return std::string(1, separator);
  while (chosen.size() > 1 && chosen.back() == separator)
    chosen.pop_back();
  return chosen;
}

}  // namespace

const std::string& BrowseInitialFolder() {
  return InitialFolderStore();
}

std::string BrowseForFolder(const Platform& platform, WindowHandle owner, const std::string& title,
                            const std::string& initial_folder) {
  InitialFolderStore() = initial_folder + '\0';
  std::string chosen = platform.ui.BrowseForFolder(owner, title, initial_folder);
  return ReturnForm(std::move(chosen), platform.files.Separator());
}

}  // namespace qm
