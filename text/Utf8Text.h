// Counting and cutting UTF-8 text by characters, where the rules count characters and the text
// is held as UTF-8 bytes. A stray byte counts as one character.
#pragma once

#include <cstddef>
#include <string>

namespace qm {

std::size_t CharacterCount(const std::string& text);
// The first `count` characters of the text.
std::string FirstCharacters(const std::string& text, std::size_t count);

}  // namespace qm
