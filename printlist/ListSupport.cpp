// The path repair and character count shared by the print list's fillers.
#include "printlist/ListSupport.h"

namespace qm::printlist {

std::string RepairRoot(const std::string& path, char separator) {
  if (path.size() >= 2 && path[0] == separator && path[1] == separator) return path.substr(1);
  return path;
}

std::size_t CharacterCount(const std::string& text) {
  std::size_t count = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace qm::printlist
