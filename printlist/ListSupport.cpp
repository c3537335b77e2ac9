// The path repair shared by the print list's fillers.
#include "printlist/ListSupport.h"

namespace qm::printlist {

std::string RepairRoot(const std::string& path, char separator) {
  if (path.size() >= 2 && path[0] == separator && path[1] == separator) return path.substr(1);
  return path;
}

}  // namespace qm::printlist
