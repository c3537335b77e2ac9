// HTML tag scanning for charset declarations and references to parts.
#include "converter/HtmlScan.h"

#include <algorithm>
#include <cstring>

#include "text/AsciiCase.h"

namespace qm::html {
namespace {

// Attributes beyond this many are still read past, so the tag's end stays correct, but they are
// not stored.
constexpr std::size_t kMaxAttributes = 64;

// Reads attributes from just after a tag's name; returns the position after the '>'.
std::size_t ReadAttributes(std::string_view s, std::size_t i, std::vector<TagAttribute>& out) {
  // ScanTags reuses one Tag for every tag, so the previous tag's attributes are cleared first.
  out.clear();
  while (i < s.size()) {
    // Slashes between attributes and in a closing "/>" count as separators.
    while (i < s.size() && (IsAsciiWhitespace(s[i]) || s[i] == '/'))
      ++i;
    if (i >= s.size()) break;
    if (s[i] == '>') return i + 1;
    const std::size_t name_begin = i;
    // The first character is taken unconditionally, so a stray '=' or quote becomes part of a name
    // and the loop always advances.
    ++i;  // a name may start with '=' or a quote
    while (i < s.size() && !IsAsciiWhitespace(s[i]) && s[i] != '=' && s[i] != '>' && s[i] != '/')
      ++i;
    TagAttribute a;
    a.name = s.substr(name_begin, i - name_begin);
    while (i < s.size() && IsAsciiWhitespace(s[i]))
      ++i;
    // An attribute without '=' keeps an empty value, with value_begin at the next non-blank.
    a.value_begin = i;
    if (i < s.size() && s[i] == '=') {
      ++i;
      while (i < s.size() && IsAsciiWhitespace(s[i]))
        ++i;
      if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
        const char quote = s[i++];
        // With an unclosed quote, the value runs to the end of the text, i passes s.size(), and
        // the tag is taken to end at the end of the text.
        const std::size_t close = std::min(s.find(quote, i), s.size());
        a.value_begin = i;
        a.value = s.substr(i, close - i);
        // A '>' inside quotes does not end the tag, so <p title='<meta charset=big5>'> is one tag.
        i = close + 1;
      } else {
        a.value_begin = i;
        while (i < s.size() && !IsAsciiWhitespace(s[i]) && s[i] != '>')
          ++i;
        a.value = s.substr(a.value_begin, i - a.value_begin);
      }
    }
    if (out.size() < kMaxAttributes) out.push_back(a);
  }
  // A tag with no '>' extends to the end of the text.
  return s.size();
}

}  // namespace

void ScanTags(std::string_view s, std::size_t limit,
              const std::function<std::size_t(const Tag&)>& visit) {
  Tag tag;
  std::size_t i = 0;
  // The limit applies to where a '<' starts, so a tag that begins before it may end beyond it.
  while (i < s.size() && i < limit) {
    const auto* lt = static_cast<const char*>(std::memchr(s.data() + i, '<', s.size() - i));
    if (lt == nullptr) return;
    i = static_cast<std::size_t>(lt - s.data());
    if (i >= limit) return;
    // A comment is skipped as a whole; an unclosed comment ends the scan.
    if (s.compare(i, 4, "<!--") == 0) {
      const std::size_t close = s.find("-->", i + 4);
      if (close == std::string_view::npos) return;
      i = close + 3;
      continue;
    }
    const char next = i + 1 < s.size() ? s[i + 1] : '\0';
    const bool end_tag = next == '/';
    const std::size_t name_begin = i + (end_tag ? 2 : 1);
    // A tag name must start with an ASCII letter, so "a > b" or a lone '<' is read as text.
    if (name_begin < s.size() && IsAsciiLetter(s[name_begin])) {
      std::size_t j = name_begin;
      while (j < s.size() && !IsAsciiWhitespace(s[j]) && s[j] != '>' && s[j] != '/')
        ++j;
      tag.name = s.substr(name_begin, j - name_begin);
      tag.end_tag = end_tag;
      tag.begin = i;
      tag.end = ReadAttributes(s, j, tag.attributes);
      const std::size_t go_on = visit(tag);
      if (go_on == std::string_view::npos) return;
      // Taking the max with tag.end guarantees progress, even when visit returns a position inside
      // the tag.
      i = std::max(go_on, tag.end);
    } else if (next == '!' || next == '?' || end_tag) {
      const std::size_t close = s.find('>', i);
      if (close == std::string_view::npos) return;
      i = close + 1;
    } else {
      ++i;  // a '<' that starts no tag
    }
  }
}

}  // namespace qm::html
