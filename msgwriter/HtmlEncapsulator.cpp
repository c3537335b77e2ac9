// HTML encapsulated in RTF: the HTML is cut into markup (kept in \*\htmltag groups) and text
// (written as RTF text), and each piece of markup gets the RTF that renders it, hidden from
// de-encapsulation by \htmlrtf.
#include "msgwriter/HtmlEncapsulator.h"

#include <array>

#include "msgwriter/RtfBuilder.h"
#include "text/AsciiCase.h"

namespace qm::testing {
namespace {

constexpr std::string_view kHeader =
    "{\\rtf1\\ansi\\ansicpg1252\\FROM \\deff0{\\fonttbl\r\n"
    "{\\f0\\fswiss Arial;}\r\n"
    "{\\f1\\fmodern Courier New;}\r\n"
    "{\\f2\\fnil\\fcharset2 Symbol;}\r\n"
    "{\\f3\\fmodern\\fcharset0 Courier New;}}\r\n"
    "{\\colortbl\\red0\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
    "\\uc1\\pard\\plain\\deftab360 \\f0\\fs20 ";

std::string Header(std::string_view from) {
  std::string h(kHeader);
  // Only the first "FROM" is replaced, and it is the placeholder. For example, "fromhtml1" gives
  // \fromhtml1.
  h.replace(h.find("FROM"), 4, from);
  return h;
}

// Text with CR LF as \par (a line end in the source after it, as Outlook writes), a lone CR
// or LF as its byte.
void AppendWithLineEnds(std::string& out, std::string_view text) {
  // For example, "a\r\nb\nc" becomes a, \par with a line break, b, \'0a, c.
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    AppendRtfText(out, text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\\par\r\n";
      ++i;
    } else {
      out += text[i] == '\r' ? "\\'0d" : "\\'0a";
    }
    start = i + 1;
  }
  AppendRtfText(out, text.substr(start));
}

void AppendTag(std::string& out, std::string_view markup) {
  // The markup is kept in the tag with its line ends, so de-encapsulation can restore it.
  out += "{\\*\\htmltag84 ";
  AppendWithLineEnds(out, markup);
  out += "}";
}

void AppendHidden(std::string& out, std::string_view rtf) {
  // An empty rendering adds nothing, rather than an empty \htmlrtf pair.
  if (rtf.empty()) return;
  out += "\\htmlrtf ";
  out += rtf;
  out += "\\htmlrtf0 ";
}

// The RTF that renders a tag, for readers that ignore the encapsulation.
std::string_view RenderingOf(std::string_view name, bool end) {
  struct Rule {
    std::string_view name;
    std::string_view start;
    std::string_view end;
  };
  // The caller passes the name lower-cased. Unknown tags render as nothing. For example, "</h2>"
  // renders "\b0\par " and "<h2>" renders "\b ".
  static constexpr std::array<Rule, 16> kRules = {{
      {"br", "\\line ", ""},
      {"p", "", "\\par "},
      {"div", "", "\\par "},
      {"h1", "\\b ", "\\b0\\par "},
      {"h2", "\\b ", "\\b0\\par "},
      {"h3", "\\b ", "\\b0\\par "},
      {"li", "{\\pntext\\'b7\\tab}", "\\par "},
      {"tr", "", "\\par "},
      {"td", "", "\\tab "},
      {"th", "", "\\tab "},
      {"b", "\\b ", "\\b0 "},
      {"strong", "\\b ", "\\b0 "},
      {"i", "\\i ", "\\i0 "},
      {"em", "\\i ", "\\i0 "},
      {"u", "\\ul ", "\\ulnone "},
      {"table", "\\par ", ""},
  }};
  for (const Rule& r : kRules)
    if (name == r.name) return end ? r.end : r.start;
  return "";
}

std::string_view RenderingOfReference(std::string_view ref) {
  // Only these five references render. Any other reference, numeric ones included, is kept in its
  // tag and renders as nothing.
  if (ref == "&nbsp;") return "\\'a0";
  if (ref == "&lt;") return "<";
  if (ref == "&gt;") return ">";
  if (ref == "&amp;") return "&";
  if (ref == "&quot;") return "\"";
  return "";
}

// Where the markup that starts at html[pos] ('<') ends.
std::size_t MarkupEnd(std::string_view html, std::size_t pos) {
  // A comment runs to "-->", or to the end of the input when unclosed.
  if (html.compare(pos, 4, "<!--") == 0) {
    const std::size_t close = html.find("-->", pos + 4);
    return close == std::string_view::npos ? html.size() : close + 3;
  }
  // A quote opens only after '=' or a space, so an apostrophe inside a word does not start one. A
  // '>' inside a quoted value does not end the markup. For example, <a title="x>y"> ends after the
  // second quote.
  char quote = 0;
  for (std::size_t i = pos + 1; i < html.size(); ++i) {
    if (quote != 0) {
      if (html[i] == quote) quote = 0;
    } else if (html[i] == '"' || html[i] == '\'') {
      if (html[i - 1] == '=' || html[i - 1] == ' ') quote = html[i];
    } else if (html[i] == '>') {
      return i + 1;
    }
  }
  return html.size();
}

bool StartsMarkup(std::string_view html, std::size_t pos) {
  // A '<' at the end of the input, or one followed by a space or digit, is text.
  if (html[pos] != '<' || pos + 1 >= html.size()) return false;
  const char n = html[pos + 1];
  return IsAsciiLetter(n) || n == '/' || n == '!' || n == '?';
}

// The length of a character reference at html[pos] ('&'), 0 when there is none.
std::size_t ReferenceLength(std::string_view html, std::size_t pos) {
  // An optional '#', then letters or digits, with the whole reference at most 31 characters before
  // the ';'. For example, "&amp;" gives 5 and "&#160;" gives 6, while "&x" and "&;" give 0.
  std::size_t i = pos + 1;
  if (i < html.size() && html[i] == '#') ++i;
  const std::size_t name = i;
  while (i < html.size() && i - pos < 32 &&
         (IsAsciiLetter(html[i]) || (html[i] >= '0' && html[i] <= '9')))
    ++i;
  if (i == name || i >= html.size() || html[i] != ';') return 0;
  return i + 1 - pos;
}

// Text between markup: blanks that hold a line end are insignificant whitespace and go into a
// tag; the rest is RTF text.
void AppendText(std::string& out, std::string_view text) {
  // For example, "a \r\n b" becomes a, a tag holding " \r\n ", a hidden space, then b. "a  b"
  // stays text.
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t blank_begin = text.find_first_of(" \t\r\n", start);
    if (blank_begin == std::string_view::npos) {
      AppendRtfText(out, text.substr(start));
      return;
    }
    std::size_t blank_end = text.find_first_not_of(" \t\r\n", blank_begin);
    if (blank_end == std::string_view::npos) blank_end = text.size();
    const std::string_view blanks = text.substr(blank_begin, blank_end - blank_begin);
    AppendRtfText(out, text.substr(start, blank_begin - start));
    if (blanks.find_first_of("\r\n") != std::string_view::npos) {
      AppendTag(out, blanks);
      AppendHidden(out, " ");
    } else {
      AppendRtfText(out, blanks);
    }
    start = blank_end;
  }
}

}  // namespace

std::string EncapsulateHtml(std::string_view html) {
  std::string out = Header("fromhtml1");
  out += "{\\*\\htmltag64}\r\n";
  std::size_t pos = 0;
  while (pos < html.size()) {
    if (StartsMarkup(html, pos)) {
      const std::size_t end = MarkupEnd(html, pos);
      const std::string_view markup = html.substr(pos, end - pos);
      // The name is the letters after "<" or "</", lower-cased. For example, "<H1 class=x>" gives
      // "h1", and "<!DOCTYPE>" gives an empty name that renders nothing.
      const bool end_tag = markup.size() > 1 && markup[1] == '/';
      std::string name;
      for (std::size_t i = end_tag ? 2 : 1; i < markup.size() && IsAsciiLetter(markup[i]); ++i)
        name += LowerAscii(markup[i]);
      AppendTag(out, markup);
      AppendHidden(out, RenderingOf(name, end_tag));
      out += "\r\n";
      pos = end;
      // The content of these elements is no visible text.
      if (!end_tag && (name == "script" || name == "style" || name == "title" ||
                       name == "textarea" || name == "xmp")) {
        // The content up to "</name", found without case, goes into a single tag, so none of it is
        // rendered. Without a close tag it runs to the end of the input.
        const std::size_t close = FindIgnoreCase(html, "</" + name, pos);
        const std::size_t content_end = close == std::string_view::npos ? html.size() : close;
        if (content_end > pos) {
          AppendTag(out, html.substr(pos, content_end - pos));
          out += "\r\n";
        }
        pos = content_end;
      }
      continue;
    }
    // An '&' that starts no valid reference falls through and is treated as text.
    if (html[pos] == '&') {
      if (const std::size_t n = ReferenceLength(html, pos); n > 0) {
        const std::string_view ref = html.substr(pos, n);
        AppendTag(out, ref);
        AppendHidden(out, RenderingOfReference(ref));
        pos += n;
        continue;
      }
    }
    // The run starts at pos + 1, so it moves forward even when html[pos] is a '<' or '&' that
    // began nothing. It stops at the next markup or valid reference.
    std::size_t end = pos + 1;
    while (end < html.size() && !StartsMarkup(html, end) &&
           !(html[end] == '&' && ReferenceLength(html, end) > 0))
      ++end;
    AppendText(out, html.substr(pos, end - pos));
    pos = end;
  }
  // Closes the group that the header opened.
  out += "}\r\n";
  return out;
}

// Every line end becomes \par, with CR LF counted once. A lone CR or LF also becomes \par, unlike
// AppendWithLineEnds. For example, "a\r\n\nb" gives two \par.
std::string EncapsulateText(std::string_view text) {
  std::string out = Header("fromtext");
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    AppendRtfText(out, text.substr(start, i - start));
    out += "\\par\r\n";
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  AppendRtfText(out, text.substr(start));
  out += "}\r\n";
  return out;
}

}  // namespace qm::testing
