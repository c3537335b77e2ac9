// UTF-8 character counts: lead bytes count, continuation bytes do not.
#include "text/Utf8Text.h"

namespace qm {

// Counts every byte that is not 10xxxxxx, so "a\xBF" "b" counts 2.
std::size_t CharacterCount(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string FirstCharacters(const std::string& text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t chars = 0; chars < count && i < text.size(); ++chars) {
    auto lead = static_cast<unsigned char>(text[i]);
    // Gets the length from the lead byte's bits; a byte that starts no sequence is taken as one
    // byte.
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 1;
    std::size_t next = i + 1;
    // Takes up to length - 1 following continuation bytes. It stops early at the end or at any
    // other byte, so a cut sequence still counts as one character.
    while (next < text.size() && next < i + length &&
           (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) {
      ++next;
    }
    i = next;
  }
  return text.substr(0, i);
}

}  // namespace qm
