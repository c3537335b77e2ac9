// How many terminal columns text takes: East Asian wide and fullwidth characters two, combining
// marks and zero-width characters none, everything else one. A small table of our own rather
// than the C library's wcwidth, which depends on the process's locale (a batch started from
// cron runs in the "C" locale and would count every CJK character as unprintable).
#pragma once

#include <cstddef>
#include <string_view>

namespace qm::text {

// The columns of one character: 0, 1 or 2. Where the table is unsure (emoji blocks whose
// width terminals disagree on) it says two: a line cut a column short is harmless, one a
// column too long wraps.
int CharacterColumns(char32_t code_point);

// The columns of UTF-8 text; a stray byte counts one (it is shown escaped or as U+FFFD).
std::size_t DisplayWidth(std::string_view utf8);

// The longest end of the text that takes at most `columns` columns, splitting no character.
std::string_view LastColumns(std::string_view utf8, std::size_t columns);

}  // namespace qm::text
