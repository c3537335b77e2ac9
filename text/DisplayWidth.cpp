// The width table: ranges from Unicode's East Asian Width (W and F) and its combining marks,
// the parts of them that file names meet.
#include "text/DisplayWidth.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "text/Utf8.h"

namespace qm::text {

namespace {

// An inclusive range of code points; a single code point has `first` equal to `last`.
struct Range {
  char32_t first, last;
};

// Sorted, not overlapping.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0E31, 0x0E31},
    {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1160, 0x11FF}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0x302A, 0x302D},
    {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0000, 0xE0FFF},
};

// Must stay sorted and free of overlap, as InTable's binary search needs. The gaps at U+302A-302D
// and U+3099-309A are marks that kZeroWidth lists.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x3029},
    {0x302E, 0x303E},   {0x3041, 0x3098},   {0x309B, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1AFF0, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A},
    {0x1F200, 0x1F2FF}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB},
    {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <std::size_t N>
bool InTable(const Range (&table)[N], char32_t code_point) {
  // upper_bound finds the first range starting above the code point, so only the range before it
  // can hold it. Example: U+3000 in kWide lands on {0x302E, ...}; the range before it is {0x2E80,
  // 0x3029}, and 0x3000 <= 0x3029, so it is wide.
  const Range* after = std::upper_bound(std::begin(table), std::end(table), code_point,
                                        [](char32_t c, const Range& r) { return c < r.first; });
  // When `after` is the first range, the code point lies below every range and is in none.
  return after != std::begin(table) && code_point <= std::prev(after)->last;
}

}  // namespace

int CharacterColumns(char32_t code_point) {
  if (InTable(kZeroWidth, code_point)) return 0;
  if (InTable(kWide, code_point)) return 2;
  return 1;
}

std::size_t DisplayWidth(std::string_view utf8) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const utf8::Character c = utf8::Decode(utf8, at);
    // A stray byte counts one column, and Decode's length of 1 moves past it, so the walk picks up
    // again at the next byte.
    columns += c.well_formed ? static_cast<std::size_t>(CharacterColumns(c.code_point)) : 1;
    at += c.length;
  }
  return columns;
}

// The walk runs forward first to find where each character starts; the second pass then adds
// widths from the end. Example: "会议纪要.msg" with 7 columns takes ".msg" (4), then 要 (2, total 6); 纪
// would make 8, so the result is "要.msg".
std::string_view LastColumns(std::string_view utf8, std::size_t columns) {
  // Where each character starts and its width, walked back from the end.
  std::vector<std::pair<std::size_t, int>> characters;
  for (std::size_t at = 0; at < utf8.size();) {
    const utf8::Character c = utf8::Decode(utf8, at);
    characters.emplace_back(at, c.well_formed ? CharacterColumns(c.code_point) : 1);
    at += c.length;
  }
  // Starting at the end means an empty view comes back when not even the last character fits.
  std::size_t start = utf8.size();
  std::size_t used = 0;
  for (auto it = characters.rbegin(); it != characters.rend(); ++it) {
    // Stops at the first character from the end that does not fit, so the result is always one
    // unbroken end of the text. Zero-width marks always fit and stay with the letter before them
    // when that letter fits too.
    if (used + static_cast<std::size_t>(it->second) > columns) break;
    used += static_cast<std::size_t>(it->second);
    start = it->first;
  }
  return utf8.substr(start);
}

}  // namespace qm::text
