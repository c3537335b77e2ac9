// Looking for the mail application and the word processor.
#include "engine/Detection.h"

namespace qm {

bool IsOutlookInstalled(Automation& automation, UserInterface& ui, const std::string& app_title) {
  bool created = false;
  try {
    // Only whether it can be created matters; the object is released right away.
    created = automation.CreateOutlookApplication() != nullptr;
  } catch (...) {
    created = false;
  }
  if (!created) {
    try {
      ui.MessageBox(kOutlookNotInstalledMessage, app_title, mb::kOkOnly);
    } catch (...) {
    }
  }
  return created;
}

std::string GetWordPadPath(Registry& registry) {
  std::optional<std::string> value;
  try {
    value = registry.GetClassesRootDefault(kWordPadServerKey);
  } catch (...) {
    return {};
  }
  if (!value) return {};
  // The value is read into a path buffer. A value that does not fit it cannot be read: no usable
  // command then, and an empty command fails at launch as a missing program would.
  if (value->size() >= kMaxPath) return {};
  auto nul = value->find('\0');
  return nul == std::string::npos ? *value : value->substr(0, nul);
}

}  // namespace qm
