// Laying out a mail item as a memo page: heading, header lines with bold labels, then the body.
#include "mail/Memo.h"

#include <array>
#include <cstdio>

#include "converter/HtmlEscape.h"
#include "text/AsciiCase.h"

namespace qm::mail {

namespace {

constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonths = {"January",   "February", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};

// The page's own style. The memo header keeps its look whatever the body's style sheets say
// about elements in general (the id outweighs them); a body that hides itself still prints its
// header. A picture that cannot be shown (blocked, missing, not a picture) prints as a plain
// frame of its size with its alternative text inside, not as a broken-image icon. Plain text
// prints in the mail application's plain-text font. Word writes its mail bodies on a named page
// of their own ("div.WordSection1{page:WordSection1}"); a browser starts a new sheet where the
// named page begins, which would leave the memo header alone on the first, so every element
// stays on the page the memo is printed on.
constexpr std::string_view kPageStyle =
    "<style>"
    "body{margin:0}"
    "*{page:auto!important}"
    ":root,:root>body{display:block!important;visibility:visible!important;opacity:1!important}"
    "#quillmere-memo{display:block!important;visibility:visible!important;opacity:1!important;"
    "position:static!important;margin:0 0 12pt 0!important;padding:0!important;"
    "color:#000!important;background:#fff!important;"
    "font:10pt Arial,'Liberation Sans',Helvetica,sans-serif!important;text-align:left!important}"
    "#quillmere-memo div{display:block!important;font:bold 16pt Arial,'Liberation Sans',"
    "Helvetica,sans-serif!important;margin:0 0 6pt 0!important;padding:0 0 2pt 0!important;"
    "border:0!important;border-bottom:3px solid #000!important}"
    "#quillmere-memo table{display:table!important;border-collapse:collapse!important;"
    "width:auto!important;margin:0!important;border:0!important}"
    "#quillmere-memo tbody{display:table-row-group!important}"
    "#quillmere-memo tr{display:table-row!important}"
    "#quillmere-memo th,#quillmere-memo td{display:table-cell!important;"
    "visibility:visible!important;color:#000!important;background:#fff!important;"
    "font:10pt Arial,'Liberation Sans',Helvetica,sans-serif!important;text-align:left!important;"
    "vertical-align:top!important;border:0!important;padding:0 0 1pt 0!important}"
    "#quillmere-memo th{font-weight:bold!important;padding-right:12pt!important;"
    "white-space:nowrap!important}"
    "#quillmere-memo td{overflow-wrap:anywhere!important}"
    ".quillmere-text{font:11pt Calibri,Carlito,sans-serif}"
    "img{position:relative;display:inline-block;color:transparent}"
    "img::before{content:'';position:absolute;inset:0;background:#fff;border:1px solid #bbb}"
    "img::after{content:attr(alt);position:absolute;left:2px;top:1px;font:8pt sans-serif;"
    "color:#555;overflow:hidden}"
    "</style>";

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

}  // namespace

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

std::string LayOutMemo(const MemoFields& fields, std::string_view title,
                       std::string_view body_html) {
  std::string page;
  page.reserve(body_html.size() + 4096);
  page += DocumentType(body_html);
  page += "<html><head><meta charset=\"utf-8\"><title>";
  html::AppendEscaped(page, OneLine(title));
  page += "</title>";
  page += kPageStyle;
  page += "</head><body><div id=\"";
  page += kMemoHeaderId;
  page += "\">";

  std::string heading = OneLine(Trimmed(fields.sender_name));
  if (heading.empty()) heading = OneLine(Trimmed(fields.sender_address));
  if (!heading.empty()) {
    page += "<div>";
    html::AppendEscaped(page, heading);
    page += "</div>";
  }
  page += "<table>";
  AddField(page, "From:", FromLine(fields));
  if (fields.sent_time) AddField(page, "Sent:", FormatSentTime(*fields.sent_time));
  AddField(page, "To:", fields.to);
  if (!Trimmed(fields.cc).empty()) AddField(page, "Cc:", fields.cc);
  AddField(page, "Subject:", fields.subject);
  if (!fields.attachment_names.empty()) {
    std::string names;
    for (const auto& name : fields.attachment_names) {
      if (!names.empty()) names += "; ";
      names += name;
    }
    AddField(page, "Attachments:", names);
  }
  page += "</table></div>\n";
  // The body's own document follows as written: its head's styles apply, its <html> and
  // <body> attributes join ours, and a second document type is ignored.
  page += body_html;
  return page;
}

}  // namespace qm::mail
