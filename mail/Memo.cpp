// Laying out a mail item as a memo page: heading, header lines with bold labels, then the body.
#include "mail/Memo.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "converter/HtmlEscape.h"
#include "mail/BodySlices.h"
#include "text/AsciiCase.h"

namespace qm::mail {

namespace {

constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonths = {"January",   "February", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};

// The page's own style: the memo header and the frame the body is drawn in. The body's
// document is put in a closed shadow root inside that frame, so its style sheets select only
// its own elements (never the header, the frame or the page's root) and its @page rules do not
// apply: the paper is the printer's. The frame clips what the body draws to its own area and is
// the containing block of the body's fixed and absolute boxes, so nothing the body places,
// moves, transforms or filters reaches the header; it still breaks across pages as the body
// does. An emoji in a header line is drawn from the colour emoji face, not from a text face
// that happens to hold the character in black.
constexpr std::string_view kPageStyle =
    "<style>"
    "body{margin:0}"
    "#quillmere-memo{display:block;margin:0 0 12pt 0;padding:0;color:#000;background:#fff;"
    "font:10pt Arial,'Liberation Sans',Helvetica,sans-serif,'Noto Color Emoji';text-align:left}"
    "#quillmere-memo div{font:bold 16pt Arial,'Liberation Sans',Helvetica,sans-serif,"
    "'Noto Color Emoji';margin:0 0 6pt 0;padding:0 0 2pt 0;border-bottom:3px solid #000}"
    "#quillmere-memo table{border-collapse:collapse;margin:0;border:0}"
    "#quillmere-memo th,#quillmere-memo td{color:#000;background:#fff;"
    "font:10pt Arial,'Liberation Sans',Helvetica,sans-serif,'Noto Color Emoji';text-align:left;"
    "vertical-align:top;border:0;padding:0 0 1pt 0}"
    "#quillmere-memo th{font-weight:bold;padding-right:12pt;white-space:nowrap}"
    "#quillmere-memo td{overflow-wrap:anywhere}"
    "#quillmere-body{display:block;position:relative;contain:paint;margin:0;padding:0;"
    "border:0}"
    "</style>";

// The first style sheet inside the body's shadow root, before the body's own. The body's
// <body> element is renamed (a shadow root has none) and its rules for "body", "html" and
// ":root" are turned to that element and the root's host, so they style the body as written.
// The renamed body has a browser's margin at its sides, which mail is written for: list bullets
// hung left of the text by a negative indent print inside the frame (above and below, the
// header's spacing stands for it, and the sheets break as before). A picture that cannot be shown
// (blocked, missing, not a picture) prints as a plain frame of its size with its alternative
// text inside, not as a broken-image icon. A picture larger than the sheet's printable area is
// scaled down to fit it, keeping its proportions even where the mail gives both its width and
// its height: to the body's width, and to the sheet's height (in print a viewport unit is the
// printable area; on screen, where the renderer measures the body, there is no viewport). In a
// table a picture keeps its width: a width in percent would let the table squeeze its column
// to nothing, and a table too wide for the sheet is scaled with the body. A picture from
// outside is never fetched and prints as an empty frame of the size the mail gives it, which
// may break across sheets as any box does. A line may stand alone at either end of a sheet, so
// that the text above a picture too tall for the rest of the first sheet stays there under the
// header. Plain text prints in the mail application's plain-text font.
// Word writes its mail bodies on a named page of their own ("div.WordSection1{page:
// WordSection1}"); a browser starts a new sheet where the named page begins, which would leave
// the memo header alone on the first, so every element stays on the page the memo is printed
// on.
constexpr std::string_view kBodyStyle =
    "<style>"
    "*{page:auto!important}"
    "quillmere-body{display:block;margin:0 8px;orphans:1;widows:1}"
    ".quillmere-text{font:11pt Calibri,Carlito,sans-serif}"
    "img{position:relative;display:inline-block;color:transparent;object-fit:contain;"
    "object-position:0 0}"
    "img:not(td img,th img){max-width:100%}"
    "@media print{img{max-height:100vh}}"
    "img:is([src^='http:' i],[src^='https:' i],[src^='//']){max-height:none}"
    "img::before{content:'';position:absolute;inset:0;background:#fff;border:1px solid #bbb}"
    "img::after{content:attr(alt);position:absolute;left:2px;top:1px;font:8pt sans-serif;"
    "color:#555;overflow:hidden}"
    "</style>";

constexpr std::string_view kBodyElement = "quillmere-body";
constexpr std::string_view kTemplateElement = "quillmere-template";

// A header value keeps to one line: line breaks and tabs become single blanks.
std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

void AddField(std::string& page, std::string_view label, std::string_view value) {
  page += "<tr><th>";
  page += label;
  page += "</th><td>";
  html::AppendEscaped(page, OneLine(value));
  page += "</td></tr>";
}

std::string FromLine(const MemoFields& fields) {
  std::string name = Trimmed(fields.sender_name);
  std::string address = Trimmed(fields.sender_address);
  if (name.empty()) return address;
  if (address.empty() || address == name) return name;
  return name + " <" + address + ">";
}

// The document type the body starts with (after blanks, a byte order mark and comments, as a
// browser reads it), or nothing: without one a browser renders the body in quirks mode.
std::string_view DocumentType(std::string_view body) {
  std::size_t i = 0;
  for (;;) {
    if (body.compare(i, 3, "\xEF\xBB\xBF") == 0) {
      i += 3;
    } else if (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\r' ||
                                   body[i] == '\n' || body[i] == '\f')) {
      ++i;
    } else if (body.compare(i, 4, "<!--") == 0) {
      const std::size_t end = body.find("-->", i + 4);
      if (end == std::string_view::npos) return {};
      i = end + 3;
    } else {
      break;
    }
  }
  if (!StartsWithIgnoreCase(body.substr(i), "<!doctype")) return {};
  const std::size_t end = body.find('>', i);
  if (end == std::string_view::npos) return {};
  return body.substr(i, end + 1 - i);
}

bool IsTagNameEnd(std::string_view text, std::size_t at) {
  if (at >= text.size()) return true;
  const char c = text[at];
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '/' || c == '>';
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Whether `text` holds the tag `<name` or `</name` (given as "name" or "/name") at `at`.
bool TagAt(std::string_view text, std::size_t at, std::string_view name) {
  return text[at] == '<' && StartsWithIgnoreCase(text.substr(at + 1), name) &&
         IsTagNameEnd(text, at + 1 + name.size());
}

// The body with every <template> tag renamed, wherever it stands. Our own template is the only
// one: the body can neither close it early (and put its markup next to the header) nor leave
// one open that takes our closing tag.
std::string WithoutTemplates(std::string_view body) {
  std::string out;
  out.reserve(body.size() + 64);
  std::size_t copied = 0;
  for (std::size_t at = body.find('<'); at != std::string_view::npos; at = body.find('<', at + 1)) {
    const bool end_tag = TagAt(body, at, "/template");
    if (!end_tag && !TagAt(body, at, "template")) continue;
    out.append(body.substr(copied, at - copied));
    out += end_tag ? "</" : "<";
    out += kTemplateElement;
    if (!end_tag) out += " hidden";
    copied = at + (end_tag ? 10 : 9);
  }
  out.append(body.substr(copied));
  return out;
}

// A style sheet of the body with its selectors of the document's root and body turned to the
// shadow root's host and the renamed body. Strings, comments, declarations and at-rule preludes
// are left as they are.
void AppendRewrittenStyle(std::string& out, std::string_view css) {
  std::vector<bool> rule_blocks;  // per open brace: whether it holds rules, not declarations
  bool in_prelude_of_at_rule = false;
  std::size_t prelude_start = 0;
  std::size_t i = 0;
  auto in_selector = [&] {
    return !in_prelude_of_at_rule && (rule_blocks.empty() || rule_blocks.back());
  };
  while (i < css.size()) {
    const char c = css[i];
    if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
      const std::size_t end = css.find("*/", i + 2);
      const std::size_t stop = end == std::string_view::npos ? css.size() : end + 2;
      out.append(css.substr(i, stop - i));
      i = stop;
      continue;
    }
    if (c == '"' || c == '\'') {
      std::size_t j = i + 1;
      while (j < css.size() && css[j] != c && css[j] != '\n')
        j += css[j] == '\\' ? 2 : 1;
      j = std::min(j + 1, css.size());
      out.append(css.substr(i, j - i));
      i = j;
      continue;
    }
    if (c == '{') {
      const std::string_view prelude = css.substr(prelude_start, i - prelude_start);
      const std::size_t first = prelude.find_first_not_of(" \t\r\n\f");
      const bool at_rule = first != std::string_view::npos && prelude[first] == '@';
      bool holds_rules = false;
      if (at_rule) {
        for (std::string_view group :
             {"@media", "@supports", "@layer", "@container", "@document", "@-moz-document"}) {
          if (StartsWithIgnoreCase(prelude.substr(first), group)) holds_rules = true;
        }
      }
      rule_blocks.push_back(holds_rules && (rule_blocks.empty() || rule_blocks.back()));
      in_prelude_of_at_rule = false;
      out += c;
      prelude_start = ++i;
      continue;
    }
    if (c == '}' || c == ';') {
      if (c == '}' && !rule_blocks.empty()) rule_blocks.pop_back();
      in_prelude_of_at_rule = false;
      out += c;
      prelude_start = ++i;
      continue;
    }
    if (c == '@' && in_selector() &&
        css.substr(prelude_start, i - prelude_start).find_first_not_of(" \t\r\n\f") ==
            std::string_view::npos) {
      in_prelude_of_at_rule = true;
    }
    const bool word_start =
        i == 0 || (!IsNameChar(css[i - 1]) && css[i - 1] != '.' && css[i - 1] != '#' &&
                   css[i - 1] != '\\' && css[i - 1] != '@' && css[i - 1] != ':');
    if (in_selector() && word_start) {
      auto word = [&](std::string_view name) {
        return StartsWithIgnoreCase(css.substr(i), name) &&
               (i + name.size() >= css.size() || !IsNameChar(css[i + name.size()]));
      };
      if (word("body")) {
        out += kBodyElement;
        i += 4;
        continue;
      }
      if (word("html")) {
        out += ":host";
        i += 4;
        continue;
      }
      if (c == ':' && i + 1 < css.size() && css[i + 1] != ':') {
        ++i;
        if (word("root")) {
          out += ":host";
          i += 4;
        } else {
          out += ':';
        }
        continue;
      }
    }
    out += c;
    ++i;
  }
}

bool HasBodyTag(std::string_view text) {
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1))
    if (TagAt(text, at, "body")) return true;
  return false;
}

// The body as it goes into its shadow root: templates renamed, its <body> element renamed to
// one a shadow root can hold (the parser drops <html>, <head> and <body> there, and with them
// the body's attributes), and its style sheets turned to match. A body written without a
// <body> tag is put in one, as a browser does.
void AppendShadowBody(std::string& page, std::string_view body_html) {
  const std::string body = WithoutTemplates(body_html);
  const std::string_view text = body;
  const bool implied_body = !HasBodyTag(text);
  if (implied_body) {
    page += '<';
    page += kBodyElement;
    page += '>';
  }
  std::size_t copied = 0;
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    if (TagAt(text, at, "body") || TagAt(text, at, "/body")) {
      const bool end_tag = text[at + 1] == '/';
      page.append(text.substr(copied, at - copied));
      page += end_tag ? "</" : "<";
      page += kBodyElement;
      copied = at + (end_tag ? 6 : 5);
      continue;
    }
    if (!TagAt(text, at, "style")) continue;
    // The style element's text runs from its start tag to the first "</style".
    const std::size_t open_end = text.find('>', at);
    if (open_end == std::string_view::npos) break;
    std::size_t close = open_end + 1;
    while (close < text.size() && !TagAt(text, close, "/style")) {
      close = text.find('<', close + 1);
      if (close == std::string_view::npos) close = text.size();
    }
    page.append(text.substr(copied, open_end + 1 - copied));
    AppendRewrittenStyle(page, text.substr(open_end + 1, close - open_end - 1));
    copied = close;
    if (close >= text.size()) break;
    at = close;
  }
  page.append(text.substr(copied));
  if (implied_body) {
    page += "</";
    page += kBodyElement;
    page += '>';
  }
}

}  // namespace

std::string SenderText(const MemoFields& fields) {
  return FromLine(fields);
}

std::string FormatSentTime(const LocalTimeOfDay& local_time) {
  const LocalDateTime& local = local_time.date_time;
  const int hour12 = local.hour % 12 == 0 ? 12 : local.hour % 12;
  char clock[8];
  std::snprintf(clock, sizeof clock, "%d:%02d", hour12, local.minute % 60);
  std::string text = kWeekdays[static_cast<std::size_t>(local_time.weekday) % 7];
  text += ", ";
  text += kMonths[static_cast<std::size_t>(local.month + 11) % 12];
  text += ' ';
  text += std::to_string(local.day);
  text += ", ";
  text += std::to_string(local.year);
  text += ' ';
  text += clock;
  text += local.hour < 12 ? " AM" : " PM";
  return text;
}

namespace {

// The heading and the header lines.
void AppendHeader(std::string& page, const MemoFields& fields) {
  page += "<div id=\"";
  page += kMemoHeaderId;
  page += "\">";

  std::string heading = OneLine(Trimmed(fields.sender_name));
  if (heading.empty()) heading = OneLine(Trimmed(fields.sender_address));
  if (fields.mail_lines && !heading.empty()) {
    page += "<div>";
    html::AppendEscaped(page, heading);
    page += "</div>";
  }
  page += "<table>";
  if (fields.mail_lines) {
    if (const std::string from = FromLine(fields); !from.empty()) AddField(page, "From:", from);
    if (fields.sent_time) {
      AddField(page, fields.sent_time_is_received ? "Received:" : "Sent:",
               FormatSentTime(*fields.sent_time));
    }
    if (!Trimmed(fields.to).empty()) AddField(page, "To:", fields.to);
    if (!Trimmed(fields.cc).empty()) AddField(page, "Cc:", fields.cc);
    AddField(page, "Subject:", fields.subject);
  }
  for (const ItemField& row : fields.item_rows)
    AddField(page, row.label, row.value);
  if (!fields.attachment_names.empty()) {
    std::string names;
    for (const auto& name : fields.attachment_names) {
      if (!names.empty()) names += "; ";
      names += name;
    }
    AddField(page, "Attachments:", names);
  }
  page += "</table></div>\n";
}

// The memo page, or without `header` the page that continues its body.
std::string LayOut(const MemoFields& fields, std::string_view title, std::string_view body_html,
                   bool header) {
  std::string page;
  page.reserve(body_html.size() + 4096);
  page += DocumentType(body_html);
  page += "<html><head><meta charset=\"utf-8\"><title>";
  html::AppendEscaped(page, OneLine(title));
  page += "</title>";
  page += kPageStyle;
  page += "</head><body>";
  if (header) AppendHeader(page, fields);
  page += "<div id=\"";
  page += kBodyFrameId;
  // Both spellings of the declarative shadow root: this engine reads "shadowroot", later ones
  // "shadowrootmode".
  page += "\"><div><template shadowroot=\"closed\" shadowrootmode=\"closed\">";
  page += kBodyStyle;
  AppendShadowBody(page, body_html);
  page += "</template></div></div></body></html>\n";
  return page;
}

}  // namespace

std::string LayOutMemo(const MemoFields& fields, std::string_view title,
                       std::string_view body_html) {
  return LayOut(fields, title, body_html, true);
}

std::vector<std::string> LayOutMemoPages(const MemoFields& fields, std::string_view title,
                                         std::string_view body_html, std::size_t slice_bytes) {
  std::vector<std::string> pages;
  std::vector<std::string> slices = SliceBody(body_html, slice_bytes);
  pages.reserve(slices.size());
  for (std::string& slice : slices) {
    pages.push_back(LayOut(fields, title, slice, pages.empty()));
    slice = std::string();
  }
  return pages;
}

}  // namespace qm::mail
