// Charset declarations are found the way browsers pre-scan a document: <meta> elements before
// the body, comments skipped, attribute values quoted or not.
#include "converter/HtmlCharset.h"
#include "text/Utf8.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "converter/HtmlScan.h"
#include "converter/TextCodec.h"
#include "text/AsciiCase.h"

namespace qm::html {
namespace {

// Declarations further into a document than this are not looked for.
constexpr std::size_t kPrescanLimit = 64 * 1024;

// Where a charset label sits in the document.
struct Declaration {
  // Both offsets index the whole document and form a half-open range, so html.substr(begin, end -
  // begin) is the label and DeclareUtf8 can splice a new label into exactly that span.
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The charset label inside a Content-Type value: "text/html; charset=big5".
std::optional<Declaration> CharsetInContent(std::string_view content, std::size_t offset) {
  // Each occurrence of "charset" is tried in turn, and one not followed by optional blanks and '='
  // is passed over. In "mycharsetx; charset=big5", the first occurrence is skipped and the second
  // gives "big5".
  for (std::size_t at = FindIgnoreCase(content, "charset"); at != std::string_view::npos;
       at = FindIgnoreCase(content, "charset", at + 1)) {
    // 7 is the length of "charset".
    std::size_t j = at + 7;
    while (j < content.size() && IsAsciiWhitespace(content[j]))
      ++j;
    if (j >= content.size() || content[j] != '=') continue;
    ++j;
    while (j < content.size() && IsAsciiWhitespace(content[j]))
      ++j;
    std::size_t k = j;
    // A quoted label runs to the matching quote, or to the end of the value if the quote never
    // closes. An unquoted one stops at a blank or ';'. For "text/html;charset = 'big5' ;x=y", j
    // lands just after the opening quote and k on the closing one, so the label is "big5".
    if (j < content.size() && (content[j] == '"' || content[j] == '\'')) {
      const char quote = content[j];
      k = ++j;
      while (k < content.size() && content[k] != quote)
        ++k;
    } else {
      while (k < content.size() && !IsAsciiWhitespace(content[k]) && content[k] != ';')
        ++k;
    }
    // The first "charset=" found decides, even when its label is empty (begin == end). Adding
    // offset turns positions within the value into positions in the document.
    return Declaration{offset + j, offset + k};
  }
  return std::nullopt;
}

// Calls found for each charset declaration of a <meta> element before the body, in order,
// until it returns false.
void ForEachDeclaration(std::string_view html, std::size_t limit,
                        const std::function<bool(const Declaration&)>& found) {
  ScanTags(html, limit, [&](const Tag& tag) -> std::size_t {
    // End tags are passed over. A <body> start tag ends the scan, so declarations inside the body
    // never count.
    if (tag.end_tag) return tag.end;
    if (EqualsIgnoreCase(tag.name, "body")) return std::string_view::npos;
    if (!EqualsIgnoreCase(tag.name, "meta")) return tag.end;
    const TagAttribute* charset = nullptr;
    const TagAttribute* content = nullptr;
    bool content_type = false;
    for (const TagAttribute& a : tag.attributes) {
      // The first charset and the first content attribute are kept and later duplicates are
      // ignored, while the last http-equiv decides content_type.
      if (EqualsIgnoreCase(a.name, "charset") && charset == nullptr) {
        charset = &a;
      } else if (EqualsIgnoreCase(a.name, "content") && content == nullptr) {
        content = &a;
      } else if (EqualsIgnoreCase(a.name, "http-equiv")) {
        content_type = EqualsIgnoreCase(a.value, "content-type");
      }
    }
    std::optional<Declaration> d;
    // A charset attribute takes precedence over a Content-Type content. The content attribute
    // counts only when http-equiv says content-type, so name=x or http-equiv=refresh give nothing.
    if (charset != nullptr) {
      d = Declaration{charset->value_begin, charset->value_begin + charset->value.size()};
    } else if (content_type && content != nullptr) {
      d = CharsetInContent(content->value, content->value_begin);
    }
    // When found returns false, npos makes ScanTags stop.
    if (d && !found(*d)) return std::string_view::npos;
    return tag.end;
  });
}

std::optional<std::uint32_t> CodePageOfLabel(std::string_view label) {
  while (!label.empty() && IsAsciiWhitespace(label.front()))
    label.remove_prefix(1);
  while (!label.empty() && IsAsciiWhitespace(label.back()))
    label.remove_suffix(1);
  if (label.empty()) return std::nullopt;
  auto cp = text::CodePageFromCharsetName(label);
  if (!cp) return std::nullopt;
  // Per the web's label rules, ASCII widens to Windows-1252, and a UTF-16 label in a meta is read
  // as UTF-8.
  if (*cp == text::kCodePageAscii) return text::kCodePageWindows1252;
  if (*cp == text::kCodePageUtf16) return text::kCodePageUtf8;
  return cp;
}

bool HasNonAscii(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return (c & 0x80) != 0; });
}

}  // namespace

std::optional<std::uint32_t> DeclaredCodePage(std::string_view html) {
  std::optional<std::uint32_t> result;
  // The first declaration whose label maps to a code page wins. An unknown label leaves result
  // empty and returning true keeps scanning, so "nonsense" followed by "big5" yields big5.
  ForEachDeclaration(html, kPrescanLimit, [&](const Declaration& d) {
    result = CodePageOfLabel(html.substr(d.begin, d.end - d.begin));
    return !result.has_value();
  });
  return result;
}

std::string DecodeHtml(std::string_view bytes, std::uint32_t message_code_page,
                       std::uint32_t internet_code_page) {
  // A byte-order mark outranks any declaration, and the whole input, mark included, goes to the
  // decoder.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return text::DecodeCodePage(bytes, text::kCodePageUtf8);
  if (bytes.substr(0, 2) == "\xFF\xFE") return text::DecodeCodePage(bytes, text::kCodePageUtf16);
  if (const auto declared = DeclaredCodePage(bytes)) {
    // A declared UTF-8 is used only when the bytes really are valid UTF-8; otherwise the fallbacks
    // below apply.
    if (*declared != text::kCodePageUtf8 || utf8::IsValid(bytes))
      return text::DecodeCodePage(bytes, *declared);
  }
  const bool non_ascii = HasNonAscii(bytes);
  // Valid UTF-8 with non-ASCII bytes is returned unchanged, without decoding. ASCII-only input
  // goes on to the code pages, because an encoding such as ISO-2022-JP is written in ASCII bytes.
  if (non_ascii && utf8::IsValid(bytes)) return std::string(bytes);
  // The message code page is tried before the internet one. A 0 (absent), UTF-16 or unsupported
  // code page is skipped.
  for (std::uint32_t cp : {message_code_page, internet_code_page}) {
    if (cp == 0 || cp == text::kCodePageUtf16 || !text::IsSupportedCodePage(cp)) continue;
    if (cp == text::kCodePageAscii) cp = text::kCodePageWindows1252;
    if (cp == text::kCodePageUtf8 && non_ascii) continue;  // not valid UTF-8, seen above
    return text::DecodeCodePage(bytes, cp);
  }
  // When no code page applies, Windows-1252 is the last resort.
  return text::DecodeCodePage(bytes, text::kCodePageWindows1252);
}

std::string DeclareUtf8(std::string html) {
  std::vector<Declaration> rewrites;
  // The whole document is scanned here, not just the prescan limit. Labels already "utf-8" in any
  // case are left as they are.
  ForEachDeclaration(html, html.size(), [&](const Declaration& d) {
    if (!EqualsIgnoreCase(std::string_view(html).substr(d.begin, d.end - d.begin), "utf-8"))
      rewrites.push_back(d);
    return true;
  });
  if (rewrites.empty()) return html;
  std::string out;
  out.reserve(html.size() + 8 * rewrites.size());
  std::size_t copied = 0;
  // ScanTags reports the rewrites in document order and without overlap, so copied only moves
  // forward.
  for (const Declaration& d : rewrites) {
    out.append(html, copied, d.begin - copied);
    out += "utf-8";
    copied = d.end;
  }
  out.append(html, copied, std::string::npos);
  return out;
}

}  // namespace qm::html
