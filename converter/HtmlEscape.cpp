// HTML text escaping, allowed link targets and the plain-text document.
#include "converter/HtmlEscape.h"
#include "text/Utf8.h"

#include <algorithm>
#include <array>

#include "converter/TextCodec.h"
#include "text/AsciiCase.h"

namespace qm::html {
namespace {

void AppendEscapedValid(std::string& out, std::string_view s) {
  std::size_t copied = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const char* replacement = nullptr;
    switch (c) {
      case '&':
        replacement = "&amp;";
        break;
      case '<':
        replacement = "&lt;";
        break;
      case '>':
        replacement = "&gt;";
        break;
      case '"':
        replacement = "&quot;";
        break;
      case '\'':
        replacement = "&#39;";
        break;
      case '\t':
      case '\n':
        continue;
      default:
        if (c >= 0x20) continue;
        replacement = "";  // other control characters carry nothing visible
        break;
    }
    out.append(s, copied, i - copied);
    out += replacement;
    copied = i + 1;
  }
  out.append(s, copied, std::string_view::npos);
}

// A word of this many bytes or more may be wider than a line: it may break anywhere.
constexpr std::size_t kLongWord = 16;
// What ends a word on a line of plain text ("\n" alone included: it breaks the line too).
constexpr std::string_view kBlanks = " \t\n\f\v";

// `line` escaped; one with a long word in an element that lets it break anywhere. Only such
// lines: a block that may break anywhere costs the engine about three times the memory to
// paginate, and a line whose words all fit breaks the same either way. The element holds the
// whole line, so that no word is shaped in two pieces.
void AppendLine(std::string& out, std::string_view line) {
  bool long_word = false;
  for (std::size_t at = line.find_first_not_of(kBlanks); at != std::string_view::npos && !long_word;
       at = line.find_first_not_of(kBlanks, at)) {
    const std::size_t end = std::min(line.find_first_of(kBlanks, at), line.size());
    long_word = end - at >= kLongWord;
    at = end;
  }
  if (long_word) out += "<span class=\"quillmere-long\">";
  AppendEscaped(out, line);
  if (long_word) out += "</span>";
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view utf8) {
  if (utf8::IsValid(utf8)) {
    AppendEscapedValid(out, utf8);
  } else {
    AppendEscapedValid(out, utf8::Sanitize(utf8));
  }
}

std::string Escaped(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  AppendEscaped(out, utf8);
  return out;
}

bool IsAllowedLinkTarget(std::string_view url) {
  static constexpr std::array<std::string_view, 5> kSchemes = {"http", "https", "mailto", "ftp",
                                                               "cid"};
  // Browsers ignore leading blanks and control characters; so do we, and nothing else.
  while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20)
    url.remove_prefix(1);
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && !(other && !scheme.empty())) return false;
    scheme += LowerAscii(c);
  }
  for (std::string_view allowed : kSchemes)
    if (scheme == allowed) return url.size() > colon + 1;
  return false;
}

std::string PlainTextToHtml(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + utf8.size() / 16 + 256);
  out += kDocumentStart;
  out +=
      "<style>.quillmere-text{margin:0;white-space:pre-wrap}"
      ".quillmere-long{overflow-wrap:anywhere}</style>"
      "</head><body><div class=\"quillmere-text\">";
  // Line breaks as line feeds only; carriage returns would be dropped as control characters.
  // A long text goes in blocks of some lines each, split between two lines with text: a
  // browser breaks one block of thousands of lines across sheets in time that grows with the
  // square of its length.
  constexpr int kLinesPerBlock = 64;
  int lines_in_block = 0;
  std::size_t start = 0;
  while (start < utf8.size()) {
    const std::size_t cr = utf8.find('\r', start);
    const std::size_t end = cr == std::string_view::npos ? utf8.size() : cr;
    AppendLine(out, utf8.substr(start, end - start));
    if (cr == std::string_view::npos) break;
    const bool had_text = end > start;
    start = cr + 1;
    if (start < utf8.size() && utf8[start] == '\n') ++start;
    const bool next_has_text = start < utf8.size() && utf8[start] != '\r';
    if (++lines_in_block >= kLinesPerBlock && had_text && next_has_text) {
      out += "</div><div class=\"quillmere-text\">";
      lines_in_block = 0;
    } else {
      out += '\n';
    }
  }
  out += "</div></body></html>\n";
  return out;
}

}  // namespace qm::html
