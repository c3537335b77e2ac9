// Letter case of ASCII text: the one rule every case-blind comparison uses (names, keywords,
// tags, settings keys). Only A-Z and a-z have a case; every other byte, UTF-8 included,
// compares as it is, whatever the process's locale.
#pragma once

#include <string>
#include <string_view>

namespace qm {

constexpr char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string LowerAscii(std::string_view text);

constexpr bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// What HTML and CSS call ASCII whitespace: space, tab, line feed, form feed, carriage return.
constexpr bool IsAsciiWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);
bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix);
bool ContainsIgnoreCase(std::string_view text, std::string_view part);
// Where `part` first occurs in `text` at or after `from`; npos when nowhere.
std::size_t FindIgnoreCase(std::string_view text, std::string_view part, std::size_t from = 0);

}  // namespace qm
