// Small pieces the print list's fillers share: the repair of paths joined onto the root
// folder.
#pragma once

#include <string>

namespace qm::printlist {

// A folder path that is the root already ends with the separator, so joining a name onto it
// with another separator doubles it at the start; this folds the doubled start back into one.
std::string RepairRoot(const std::string& path, char separator);

}  // namespace qm::printlist
