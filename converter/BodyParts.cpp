// References from a body's HTML to its parts: found in tag attributes and style sheets (never
// in comments or text), compared as browsers would request them.
#include "converter/BodyParts.h"
#include "text/Utf8.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <unordered_set>

#include "converter/FormatConstants.h"
#include "converter/HtmlScan.h"
#include "converter/TextCodec.h"
#include "text/AsciiCase.h"

namespace qm::html {
namespace {

// Raw attribute or url() values longer than this are ignored entirely by References::Add.
constexpr std::size_t kMaxReference = 4096;

// Strips bytes up to 0x20 (space and control characters) from both ends. Bytes of 0x80 and above
// stay, so UTF-8 sequences at the edges are kept.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20)
    s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20)
    s.remove_suffix(1);
  return s;
}

// "%41" and the like as the bytes they stand for; other text unchanged.
std::string PercentDecoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // A '%' becomes a byte only when two hex digits follow it; "%4" or "%zz" stay as written.
  // Decoded bytes are not rescanned, so "%2541" yields "%41".
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto hex = [](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The character references that occur in URLs written into attributes.
std::string EntitiesDecoded(std::string_view s) {
  // Text without '&' is returned as is.
  if (s.find('&') == std::string_view::npos) return std::string(s);
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const std::size_t semi = s.find(';', i);
    // A reference counts only if its ';' is at most 10 characters after the '&'. Otherwise ref is
    // empty, matches nothing, and the '&' is kept literally.
    const std::string_view ref =
        semi == std::string_view::npos || semi - i > 10 ? "" : s.substr(i + 1, semi - i - 1);
    std::optional<char32_t> cp;
    if (ref == "amp") cp = '&';
    if (ref == "quot") cp = '"';
    if (ref == "apos") cp = '\'';
    if (ref == "lt") cp = '<';
    if (ref == "gt") cp = '>';
    // Numeric references: "#65" and "#x41" both give code point 65. At least one digit must follow
    // "#" or "#x".
    if (ref.size() > 1 && ref[0] == '#') {
      const bool hex = ref[1] == 'x' || ref[1] == 'X';
      char32_t v = 0;
      bool ok = ref.size() > (hex ? 2u : 1u);
      for (char c : ref.substr(hex ? 2 : 1)) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0 || v > 0x10FFFF) {
          ok = false;
          break;
        }
        v = v * (hex ? 16 : 10) + static_cast<char32_t>(d);
      }
      if (ok) cp = v;
    }
    // For an unknown reference only the '&' is copied, and scanning resumes at the next character,
    // so the name and ';' survive as text.
    if (!cp) {
      out += '&';
      continue;
    }
    utf8::Append(out, *cp);
    // The loop's ++i then lands just past the ';'.
    i = semi;
  }
  return out;
}

// A content id as compared: without blanks and <>, in lower case.
std::string ContentIdKey(std::string_view id) {
  // "< ABC@x >" becomes "abc@x". The text is trimmed again inside the brackets.
  id = Trimmed(id);
  if (id.size() >= 2 && id.front() == '<' && id.back() == '>')
    id = Trimmed(id.substr(1, id.size() - 2));
  return LowerAscii(id);
}

bool StartsWithCid(std::string_view url) {
  return url.size() >= 4 && EqualsIgnoreCase(url.substr(0, 4), "cid:");
}

// Normalised reference keys: content ids without "cid:", brackets and case, and locations in lower
// case.
struct References {
  std::unordered_set<std::string> content_ids;
  std::unordered_set<std::string> locations;

  void Add(std::string_view raw) {
    if (raw.size() > kMaxReference) return;
    const std::string value = EntitiesDecoded(Trimmed(raw));
    if (StartsWithCid(value)) {
      // "cid:image001.png%4001d0a524" becomes the key "image001.png@01d0a524".
      content_ids.insert(ContentIdKey(PercentDecoded(std::string_view(value).substr(4))));
    } else if (!value.empty()) {
      // Both the raw and the percent-decoded lower-case forms are stored, so a location matches
      // the HTML whichever spelling it uses.
      locations.insert(LowerAscii(value));
      locations.insert(LowerAscii(PercentDecoded(value)));
    }
  }

  // The url(...) references of a style sheet or style attribute.
  void AddFromCss(std::string_view css) {
    // Finds every "url(" regardless of case and skips spaces and tabs. An optional quote then
    // decides whether the value ends at the matching quote or at ')'. "url( 'chart.png' )" yields
    // "chart.png"; spaces before an unquoted ')' are trimmed by Add.
    for (std::size_t at = FindIgnoreCase(css, "url("); at != std::string_view::npos;
         at = FindIgnoreCase(css, "url(", at + 4)) {
      std::size_t i = at + 4;
      while (i < css.size() && (css[i] == ' ' || css[i] == '\t'))
        ++i;
      char quote = 0;
      if (i < css.size() && (css[i] == '"' || css[i] == '\'')) quote = css[i++];
      std::size_t end = i;
      while (end < css.size() && css[end] != (quote != 0 ? quote : ')'))
        ++end;
      Add(css.substr(i, end - i));
    }
  }
};

References FindReferences(std::string_view html) {
  static constexpr std::array<std::string_view, 6> kUrlAttributes = {
      "src", "background", "poster", "data", "lowsrc", "dynsrc"};
  References refs;
  // The callback returns where scanning continues.
  ScanTags(html, html.size(), [&](const Tag& tag) -> std::size_t {
    if (tag.end_tag) return tag.end;
    for (const TagAttribute& a : tag.attributes) {
      // A style attribute has its entities decoded before being read as CSS, so &quot; quotes
      // work. Any other attribute counts if its value starts with "cid:"; otherwise only the
      // listed URL attributes count, so href="x.png" is not a reference.
      if (EqualsIgnoreCase(a.name, "style")) {
        refs.AddFromCss(EntitiesDecoded(a.value));
      } else if (StartsWithCid(Trimmed(a.value))) {
        refs.Add(a.value);
      } else if (std::any_of(kUrlAttributes.begin(), kUrlAttributes.end(),
                             [&](std::string_view n) { return EqualsIgnoreCase(a.name, n); })) {
        refs.Add(a.value);
      }
    }
    // A style element's content up to "</style" (or to the end when unclosed) is read as CSS.
    // Scanning resumes after it, so the CSS text is never parsed as tags.
    if (EqualsIgnoreCase(tag.name, "style")) {
      const std::size_t close = FindIgnoreCase(html, "</style", tag.end);
      const std::size_t end = close == std::string_view::npos ? html.size() : close;
      refs.AddFromCss(html.substr(tag.end, end - tag.end));
      return end;
    }
    return tag.end;
  });
  return refs;
}

// A blank content location falls back to the long file name, then to the short one.
std::string_view LocationOf(const Attachment& a) {
  if (!Trimmed(a.content_location).empty()) return Trimmed(a.content_location);
  if (!a.long_name.empty()) return a.long_name;
  return a.short_name;
}

// Compares the leading bytes with each picture format's signature. WEBP additionally needs its
// four-letter mark at bytes 8 to 11. Unknown content gives "".
std::string MimeTypeFromBytes(std::span<const std::uint8_t> b) {
  auto starts = [&](std::string_view magic) {
    return b.size() >= magic.size() &&
           std::equal(magic.begin(), magic.end(), b.begin(),
                      [](char m, std::uint8_t x) { return static_cast<std::uint8_t>(m) == x; });
  };
  if (starts("\x89PNG\r\n\x1A\n")) return "image/png";
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  if (starts("BM")) return "image/bmp";
  if (b.size() >= 12 && starts("RIFF") && b[8] == 'W' && b[9] == 'E' && b[10] == 'B' &&
      b[11] == 'P')
    return "image/webp";
  return "";
}

// Matches a lower-cased suffix against the table in order, so "photo.JPG" gives image/jpeg. A name
// with no listed extension gives "".
std::string MimeTypeFromName(std::string_view name) {
  struct Entry {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr std::array<Entry, 11> kTypes = {{{".png", "image/png"},
                                                    {".jpg", "image/jpeg"},
                                                    {".jpeg", "image/jpeg"},
                                                    {".gif", "image/gif"},
                                                    {".bmp", "image/bmp"},
                                                    {".webp", "image/webp"},
                                                    {".svg", "image/svg+xml"},
                                                    {".css", "text/css"},
                                                    {".htm", "text/html"},
                                                    {".html", "text/html"},
                                                    {".pdf", "application/pdf"}}};
  const std::string lower = LowerAscii(name);
  for (const Entry& e : kTypes)
    if (lower.size() >= e.extension.size() &&
        lower.compare(lower.size() - e.extension.size(), e.extension.size(), e.extension) == 0)
      return std::string(e.type);
  return "";
}

}  // namespace

// Precedence runs: a stored tag containing '/' (trimmed and lower-cased, so " Text/Plain " gives
// "text/plain"), then the bytes' signature, then the long name, then the short name. Only after
// all of these fails does it fall back to the generic type.
std::string AttachmentMimeType(const Attachment& attachment, std::span<const std::uint8_t> bytes) {
  const std::string_view tag = Trimmed(attachment.mime_tag);
  if (!tag.empty() && tag.find('/') != std::string_view::npos) return LowerAscii(tag);
  if (std::string type = MimeTypeFromBytes(bytes); !type.empty()) return type;
  for (const std::string* name : {&attachment.long_name, &attachment.short_name})
    if (std::string type = MimeTypeFromName(*name); !type.empty()) return type;
  return "application/octet-stream";
}

InlineAttachments ResolveInlineAttachments(std::string_view html,
                                           const std::vector<Attachment>& attachments) {
  InlineAttachments result;
  // used always has one entry per attachment, even on the early returns.
  result.used.assign(attachments.size(), false);
  if (attachments.empty()) return result;
  const References refs = FindReferences(html);
  if (refs.content_ids.empty() && refs.locations.empty()) return result;
  for (std::size_t i = 0; i < attachments.size(); ++i) {
    const Attachment& a = attachments[i];
    // Embedded messages are never used inline, even when the HTML names their content id.
    if (a.embedded || a.method == msg::kAttachEmbeddedMessage) continue;
    const std::string id = ContentIdKey(a.content_id);
    const std::string_view location = LocationOf(a);
    // The reference sets hold lower-case keys, so the location is lower-cased before lookup.
    const bool referenced = (!id.empty() && refs.content_ids.count(id) != 0) ||
                            (!location.empty() && refs.locations.count(LowerAscii(location)) != 0);
    if (!referenced) continue;
    std::optional<std::vector<std::uint8_t>> bytes;
    // An attachment whose data throws or has no bytes stays unused and therefore stays listed.
    try {
      bytes = a.Data();
    } catch (const std::exception&) {
      continue;  // a damaged attachment is shown as missing
    }
    if (!bytes) continue;
    BodyPart part;
    // The stored content id keeps its case and loses only its brackets. FindPart normalises it
    // again for each comparison.
    std::string_view stripped = Trimmed(a.content_id);
    if (stripped.size() >= 2 && stripped.front() == '<' && stripped.back() == '>')
      stripped = Trimmed(stripped.substr(1, stripped.size() - 2));
    part.content_id = std::string(stripped);
    part.location = std::string(location);
    part.mime_type = AttachmentMimeType(a, *bytes);
    part.bytes = std::move(*bytes);
    part.attachment = i;
    result.parts.push_back(std::move(part));
    result.used[i] = true;
  }
  return result;
}

// A "cid:" URL is matched by content id only. "cid:chart.png" finds nothing even when a part's
// location is "chart.png".
const BodyPart* FindPart(std::span<const BodyPart> parts, std::string_view url) {
  url = Trimmed(url);
  if (StartsWithCid(url)) {
    const std::string key = ContentIdKey(PercentDecoded(url.substr(4)));
    for (const BodyPart& p : parts)
      if (!p.content_id.empty() && ContentIdKey(p.content_id) == key) return &p;
    return nullptr;
  }
  // Entities and percent escapes are decoded before lower-casing.
  const std::string wanted = LowerAscii(PercentDecoded(EntitiesDecoded(url)));
  for (const BodyPart& p : parts) {
    if (p.location.empty()) continue;
    const std::string location = LowerAscii(p.location);
    if (wanted == location) return &p;
    if (wanted.size() > location.size() && wanted[wanted.size() - location.size() - 1] == '/' &&
        wanted.compare(wanted.size() - location.size(), location.size(), location) == 0)
      return &p;
  }
  return nullptr;
}

// Embedded messages are listed unless hidden, since they are never used inline.
bool IsListedAttachment(const Attachment& attachment, bool used_inline) {
  return !attachment.hidden && !used_inline;
}

}  // namespace qm::html
