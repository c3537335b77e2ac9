// Cutting a long body between its blocks: one forward scan over the markup that follows the
// elements a cut may fall inside, and gives up (no cut) wherever a browser's parser could see
// the blocks otherwise.
#include "mail/BodySlices.h"

#include <algorithm>
#include <array>

#include "text/AsciiCase.h"

namespace qm::mail {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

template <std::size_t N>
bool OneOf(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements without content.
constexpr std::array<std::string_view, 19> kVoid = {
    "area", "base",  "br",     "col",   "embed", "hr",       "img",     "input", "keygen", "link",
    "meta", "param", "source", "track", "wbr",   "basefont", "bgsound", "frame", "image"};
// Elements whose content is text up to their end tag.
constexpr std::array<std::string_view, 8> kRawText = {"script", "style",  "textarea", "title",
                                                      "xmp",    "iframe", "noembed",  "noframes"};
// What the head may hold; anything else before <body> starts the body without it.
constexpr std::array<std::string_view, 10> kHead = {
    "html", "head", "title", "meta", "link", "style", "script", "base", "noscript", "template"};
// In the body, these act on the whole document (a style sheet, a base address) or end the
// markup's structure: a body that has them is not cut.
constexpr std::array<std::string_view, 8> kNotCut = {"style",    "link", "base", "plaintext",
                                                     "frameset", "body", "html", "head"};
// Blocks whose inside the scan does not follow: each is skipped to its own end tag as a whole
// (tables and lists hold elements whose end tags may be left out).
constexpr std::array<std::string_view, 7> kWhole = {"table",  "ul",  "ol",  "dl",
                                                    "select", "svg", "math"};
// Elements a cut may fall inside: they only group their blocks, so closing them before the cut
// and opening them again after it leaves the text and its look as it was.
constexpr std::array<std::string_view, 21> kWrappers = {
    "div",  "span",   "font",   "center",     "b",     "i",       "u",
    "s",    "em",     "strong", "small",      "big",   "section", "article",
    "main", "header", "footer", "blockquote", "aside", "nav",     "address"};
// Blocks after whose end a cut may fall.
constexpr std::array<std::string_view, 30> kBlocks = {
    "div",    "p",      "pre",    "table",   "ul",      "ol",    "dl",       "blockquote",
    "h1",     "h2",     "h3",     "h4",      "h5",      "h6",    "section",  "article",
    "header", "footer", "center", "address", "hr",      "form",  "fieldset", "figure",
    "main",   "nav",    "aside",  "details", "listing", "hgroup"};
// Start tags that end an open paragraph.
constexpr std::array<std::string_view, 38> kClosesParagraph = {
    "address", "article", "aside",    "blockquote", "center", "details", "dialog",  "dir",
    "div",     "dl",      "fieldset", "figcaption", "figure", "footer",  "form",    "h1",
    "h2",      "h3",      "h4",       "h5",         "h6",     "header",  "hgroup",  "hr",
    "main",    "menu",    "nav",      "ol",         "p",      "pre",     "section", "summary",
    "table",   "ul",      "listing",  "plaintext",  "xmp",    "search"};

// One piece of markup at a '<'.
struct Markup {
  enum Kind { kText, kComment, kStartTag, kEndTag } kind = kText;
  std::string name;  // lower case, for tags
  bool self_closing = false;
  std::size_t stop = kNone;  // just after it; kNone when it never ends
};

// The piece of markup at `at` (html[at] == '<').
Markup Read(std::string_view html, std::size_t at) {
  Markup markup;
  if (html.compare(at, 4, "<!--") == 0) {
    markup.kind = Markup::kComment;
    const std::size_t end = html.find("-->", at + 4);
    markup.stop = end == kNone ? kNone : end + 3;
    return markup;
  }
  const char next = at + 1 < html.size() ? html[at + 1] : '\0';
  const bool end_tag = next == '/';
  const char first = end_tag ? (at + 2 < html.size() ? html[at + 2] : '\0') : next;
  if (next == '!' || next == '?' || (end_tag && !IsAsciiLetter(first))) {
    // A declaration, a processing instruction or a bogus comment: to the next '>'.
    markup.kind = Markup::kComment;
    const std::size_t end = html.find('>', at + 1);
    markup.stop = end == kNone ? kNone : end + 1;
    return markup;
  }
  if (!IsAsciiLetter(first)) {
    markup.stop = at + 1;  // a '<' of the text
    return markup;
  }
  markup.kind = end_tag ? Markup::kEndTag : Markup::kStartTag;
  std::size_t i = at + (end_tag ? 2 : 1);
  const std::size_t name_start = i;
  while (i < html.size() && !IsAsciiWhitespace(html[i]) && html[i] != '/' && html[i] != '>')
    ++i;
  markup.name = LowerAscii(html.substr(name_start, i - name_start));
  while (i < html.size()) {
    const char c = html[i];
    if (c == '>') {
      markup.self_closing = html[i - 1] == '/';
      markup.stop = i + 1;
      return markup;
    }
    ++i;
    if (c != '=') continue;
    while (i < html.size() && IsAsciiWhitespace(html[i]))
      ++i;
    if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
      const std::size_t close = html.find(html[i], i + 1);
      if (close == kNone) return markup;
      i = close + 1;
    }
  }
  return markup;
}

// Just after the end tag of the raw text element `name` whose content starts at `from`.
std::size_t EndOfRawText(std::string_view html, std::size_t from, std::string_view name) {
  const std::string end_tag = "</" + std::string(name);
  for (std::size_t at = FindIgnoreCase(html, end_tag, from); at != kNone;
       at = FindIgnoreCase(html, end_tag, at + 1)) {
    const std::size_t after = at + end_tag.size();
    if (after < html.size() && !IsAsciiWhitespace(html[after]) && html[after] != '/' &&
        html[after] != '>')
      continue;
    const std::size_t close = html.find('>', after);
    return close == kNone ? kNone : close + 1;
  }
  return kNone;
}

// Just after the end tag that closes the element `name` whose content starts at `from`
// (elements of its name inside it counted); kNone when the body ends first, or when it holds
// what stops a cut.
std::size_t EndOfWhole(std::string_view html, std::size_t from, std::string_view name) {
  int depth = 1;
  for (std::size_t at = html.find('<', from); at != kNone; at = html.find('<', at)) {
    const Markup markup = Read(html, at);
    if (markup.stop == kNone) return kNone;
    at = markup.stop;
    if (markup.kind == Markup::kStartTag) {
      if (OneOf(markup.name, kNotCut)) return kNone;
      if (OneOf(markup.name, kRawText)) {
        at = EndOfRawText(html, at, markup.name);
        if (at == kNone) return kNone;
      } else if (markup.name == name && !markup.self_closing) {
        ++depth;
      }
    } else if (markup.kind == Markup::kEndTag) {
      if (markup.name == "body" || markup.name == "html") return kNone;
      if (markup.name == name && --depth == 0) return at;
    }
  }
  return kNone;
}

// Whether `tail` holds anything that prints: more than blanks, comments and end tags.
bool HoldsContent(std::string_view tail) {
  std::size_t i = 0;
  while (i < tail.size()) {
    if (IsAsciiWhitespace(tail[i])) {
      ++i;
      continue;
    }
    if (tail[i] != '<') return true;
    const Markup markup = Read(tail, i);
    if (markup.stop == kNone || markup.kind == Markup::kStartTag || markup.kind == Markup::kText)
      return true;
    i = markup.stop;
  }
  return false;
}

struct Cut {
  std::size_t at;
  std::string closing;  // end tags of the wrappers open at the cut, innermost first
  std::string opening;  // their start tags, outermost first
};

}  // namespace

std::vector<std::string> SliceBody(std::string_view html, std::size_t slice_bytes) {
  std::vector<std::string> whole{std::string(html)};
  // Text that may break anywhere takes two to three times the memory to paginate (Word's mail
  // says "word-wrap:break-word" on its body): such a body goes in parts of half the size. So
  // does plain text, whose document lets its long words break anywhere: its text is denser
  // per byte than markup's anyway.
  if (ContainsIgnoreCase(html, "break-word") || ContainsIgnoreCase(html, "anywhere"))
    slice_bytes /= 2;
  if (html.size() <= slice_bytes) return whole;

  // The body's start tag, after a head that holds only what a head may.
  std::size_t content = kNone;
  for (std::size_t at = html.starts_with("\xEF\xBB\xBF") ? 3 : 0; at < html.size();) {
    const std::size_t next = html.find('<', at);
    const std::string_view text = html.substr(at, next == kNone ? kNone : next - at);
    if (std::any_of(text.begin(), text.end(), [](char c) { return !IsAsciiWhitespace(c); }))
      return whole;
    if (next == kNone) return whole;
    const Markup markup = Read(html, next);
    if (markup.stop == kNone) return whole;
    at = markup.stop;
    if (markup.kind != Markup::kStartTag) continue;
    if (markup.name == "body") {
      content = at;
      break;
    }
    if (!OneOf(markup.name, kHead)) return whole;
    if (OneOf(markup.name, kRawText)) {
      at = EndOfRawText(html, at, markup.name);
      if (at == kNone) return whole;
    }
  }
  if (content == kNone) return whole;

  struct Open {
    std::string name;
    std::string_view start_tag;
  };
  std::vector<Open> open;
  std::vector<Cut> cuts;
  std::size_t slice_start = content;
  const auto cut_at = [&](std::size_t at) {
    Cut cut{at, {}, {}};
    for (auto it = open.rbegin(); it != open.rend(); ++it)
      cut.closing += "</" + it->name + ">";
    for (const Open& o : open)
      cut.opening += o.start_tag;
    // The parser drops a line feed that follows <pre>: one of ours, not the text's.
    if (!open.empty() && open.back().name == "pre") cut.opening += '\n';
    cuts.push_back(std::move(cut));
    slice_start = at;
  };
  const auto within_wrappers = [&](std::size_t count) {
    return std::all_of(open.begin(), open.begin() + static_cast<std::ptrdiff_t>(count),
                       [](const Open& o) { return OneOf(o.name, kWrappers); });
  };
  const auto may_cut_after = [&](std::string_view block, std::size_t at) {
    if (OneOf(block, kBlocks) && at - slice_start >= slice_bytes && within_wrappers(open.size()))
      cut_at(at);
  };
  // Preformatted text (a log in a <pre>) is cut after a line, where it breaks anyway.
  const auto may_cut_text = [&](std::size_t from, std::size_t to) {
    if (open.empty() || open.back().name != "pre" || !within_wrappers(open.size() - 1)) return;
    for (;;) {
      const std::size_t line_end = html.find('\n', std::max(from, slice_start + slice_bytes));
      if (line_end == kNone || line_end >= to) return;
      cut_at(line_end + 1);
      from = line_end + 1;
    }
  };
  std::size_t text_start = content;
  for (std::size_t at = html.find('<', content); at != kNone;
       at = html.find('<', text_start = at)) {
    may_cut_text(text_start, at);
    const std::size_t tag_start = at;
    const Markup markup = Read(html, at);
    if (markup.stop == kNone) break;
    at = markup.stop;
    if (markup.kind == Markup::kEndTag) {
      if (markup.name == "body" || markup.name == "html") break;
      // A stray </p> or </br> stands for an element of its own; neither ends a block.
      const bool is_open = std::any_of(open.begin(), open.end(),
                                       [&](const Open& o) { return o.name == markup.name; });
      if (!is_open && (markup.name == "p" || markup.name == "br")) continue;
      // An open paragraph ends with the block it is in; the end of an element inside a
      // paragraph that was not closed is left to the parser's mending.
      if (markup.name != "p" && !open.empty() && open.back().name == "p") {
        if (!OneOf(markup.name, kClosesParagraph)) break;
        open.pop_back();
      }
      // Anything but the end of the innermost element is markup a parser mends in ways this
      // scan does not follow: no cut after it.
      if (open.empty() || open.back().name != markup.name) break;
      open.pop_back();
      may_cut_after(markup.name, at);
      continue;
    }
    if (markup.kind != Markup::kStartTag) continue;
    if (OneOf(markup.name, kNotCut)) return whole;
    if (OneOf(markup.name, kClosesParagraph)) {
      if (!open.empty() && open.back().name == "p") {
        open.pop_back();
      } else if (std::any_of(open.begin(), open.end(),
                             [](const Open& o) { return o.name == "p"; })) {
        break;
      }
    }
    if (OneOf(markup.name, kRawText)) {
      at = EndOfRawText(html, at, markup.name);
      if (at == kNone) break;
      continue;
    }
    const bool foreign = markup.name == "svg" || markup.name == "math";
    if (OneOf(markup.name, kVoid) || (foreign && markup.self_closing)) {
      may_cut_after(markup.name, at);
      continue;
    }
    if (OneOf(markup.name, kWhole)) {
      at = EndOfWhole(html, at, markup.name);
      if (at == kNone) break;
      may_cut_after(markup.name, at);
      continue;
    }
    open.push_back({markup.name, html.substr(tag_start, at - tag_start)});
  }
  // A last part with nothing to print would be a blank sheet: its cut goes.
  while (!cuts.empty() && !HoldsContent(html.substr(cuts.back().at)))
    cuts.pop_back();
  if (cuts.empty()) return whole;

  const std::string_view head = html.substr(0, content);
  std::vector<std::string> slices;
  slices.reserve(cuts.size() + 1);
  std::size_t from = content;
  std::string_view opening;
  for (const Cut& cut : cuts) {
    std::string slice;
    slice.reserve(head.size() + opening.size() + (cut.at - from) + cut.closing.size() + 16);
    slice.append(head).append(opening).append(html.substr(from, cut.at - from));
    slice.append(cut.closing).append("</body></html>");
    slices.push_back(std::move(slice));
    from = cut.at;
    opening = cut.opening;
  }
  std::string last;
  last.reserve(head.size() + opening.size() + (html.size() - from));
  last.append(head).append(opening).append(html.substr(from));
  slices.push_back(std::move(last));
  return slices;
}

}  // namespace qm::mail
