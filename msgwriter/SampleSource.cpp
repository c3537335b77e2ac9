// Readable message sources (header lines, a blank line, a body) turned into message files:
// transport headers, recipients, a plain body and an RTF body made from the same text.
#include "msgwriter/SampleSource.h"
#include "text/AsciiCase.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace qm::testing {
namespace {

// Strips spaces, tabs and carriage returns, but not line feeds, from both ends.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// True for empty text, false as soon as any byte is 0x80 or above.
bool IsAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Standard Base64 with '=' padding. For example, the two bytes of "é" (C3 A9) give "w6k=".
std::string Base64(std::string_view data) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    const std::uint32_t v =
        (static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << 16) |
        (static_cast<std::uint32_t>(static_cast<unsigned char>(data[i + 1])) << 8) |
        static_cast<unsigned char>(data[i + 2]);
    for (int k = 3; k >= 0; --k)
      out.push_back(kAlphabet[(v >> (6 * k)) & 63]);
  }
  if (i < data.size()) {
    std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << 16;
    if (i + 1 < data.size())
      v |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i + 1])) << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(i + 1 < data.size() ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// With no name, only "<email>" is written. Non-ASCII names become encoded words. ASCII names
// containing any of , . ; : @ are quoted, so "Lind, Bo" is written as "\"Lind, Bo\" <bo@…>".
std::string FormatAddress(const MailAddress& a) {
  if (a.name.empty()) return "<" + a.email + ">";
  std::string name = EncodeHeaderWord(a.name);
  if (IsAscii(a.name) && a.name.find_first_of(",.;:@") != std::string::npos)
    name = "\"" + a.name + "\"";
  return name + " <" + a.email + ">";
}

// "Name: a, b, c" folded before an item once the line passes 76 characters.
std::string FoldedAddressHeader(std::string_view field, const std::vector<MailAddress>& list) {
  // Every item but the last carries its comma. The first item is never folded, and after a fold
  // the tab counts as the line's one character so far.
  std::string out(field);
  out += ":";
  std::size_t line_length = out.size();
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::string item = FormatAddress(list[i]);
    if (i + 1 < list.size()) item += ",";
    if (i > 0 && line_length + 1 + item.size() > 76) {
      out += "\r\n\t";
      line_length = 1;
    } else {
      out += " ";
      ++line_length;
    }
    out += item;
    line_length += item.size();
  }
  return out + "\r\n";
}

// Names joined with "; ", using the address wherever a name is empty.
std::string DisplayNames(const std::vector<MailAddress>& list) {
  std::string out;
  for (const MailAddress& a : list) {
    if (!out.empty()) out += "; ";
    out += a.name.empty() ? a.email : a.name;
  }
  return out;
}

// Code points of UTF-8 text; invalid bytes become U+FFFD.
std::vector<std::uint32_t> CodePoints(std::string_view s) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const utf8::Character c = utf8::Decode(s, i);
    out.push_back(c.code_point);
    i += c.length;
  }
  return out;
}

void AppendRtfText(std::string& out, std::string_view utf8) {
  for (std::uint32_t c : CodePoints(utf8)) {
    if (c == '\\' || c == '{' || c == '}') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == '\t') {
      out += "\\tab ";
    } else if (c >= 0x20 && c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c >= 0x80) {
      auto emit = [&](std::uint32_t unit) {
        const int n = unit > 32767 ? static_cast<int>(unit) - 65536 : static_cast<int>(unit);
        out += "\\u" + std::to_string(n) + "?";
      };
      if (c >= 0x10000) {
        emit(0xD800 + ((c - 0x10000) >> 10));
        emit(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        emit(c);
      }
    }
  }
}

// Splits on '\n' and drops one trailing '\r' per line. Empty text still gives one empty line.
// "a\n" gives just "a", while "a\n\n" gives "a" and an empty line.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == text.size()) break;
    start = end + 1;
  }
  // A final line break does not start another line.
  if (!lines.empty() && lines.back().empty() && !text.empty() && text.back() == '\n')
    lines.pop_back();
  return lines;
}

// One body line: "# " makes a heading, "- " a bullet; returns the text without those marks.
struct BodyLine {
  // kText lines carry their text unchanged; headings and bullets carry it without their
  // two-character mark.
  enum class Kind { kText, kHeading, kBullet } kind = Kind::kText;
  std::string_view text;
};

// The mark needs its space: "#x" stays plain text.
BodyLine ClassifyLine(std::string_view line) {
  if (line.starts_with("# ")) return {BodyLine::Kind::kHeading, line.substr(2)};
  if (line.starts_with("- ")) return {BodyLine::Kind::kBullet, line.substr(2)};
  return {BodyLine::Kind::kText, line};
}

// Drops each "**" and "__" pair but keeps single marks, so "***" leaves one '*'.
std::string StripMarks(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i + 1 < s.size() &&
        ((s[i] == '*' && s[i + 1] == '*') || (s[i] == '_' && s[i + 1] == '_'))) {
      ++i;
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace

// Splits on commas outside double quotes and angle brackets. A comma is treated as sitting after
// the last character, so the final item is collected too. Empty items are skipped. The last '<'
// and '>' delimit the address, and anything before them, with one pair of surrounding quotes
// removed, is the name. An item without '@' throws.
std::vector<MailAddress> ParseAddressList(std::string_view text) {
  std::vector<MailAddress> out;
  std::vector<std::string_view> items;
  bool quoted = false;
  bool angle = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : ',';
    if (c == '"') quoted = !quoted;
    if (!quoted && c == '<') angle = true;
    if (!quoted && c == '>') angle = false;
    if (c == ',' && !quoted && !angle) {
      items.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  for (std::string_view item : items) {
    item = Trim(item);
    if (item.empty()) continue;
    MailAddress a;
    const std::size_t lt = item.rfind('<');
    const std::size_t gt = item.rfind('>');
    if (lt != std::string_view::npos && gt != std::string_view::npos && gt > lt) {
      a.email = std::string(Trim(item.substr(lt + 1, gt - lt - 1)));
      std::string_view name = Trim(item.substr(0, lt));
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
      a.name = std::string(name);
    } else {
      a.email = std::string(item);
    }
    if (a.email.find('@') == std::string::npos)
      throw std::runtime_error("not an address: " + std::string(item));
    out.push_back(a);
  }
  return out;
}

SampleSource ParseSampleSource(std::string_view text) {
  SampleSource src;
  // A UTF-8 byte order mark is dropped before anything else is read.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::size_t crlf = text.find("\n\n");
  const std::size_t crlfcrlf = text.find("\r\n\r\n");
  std::size_t split = std::string_view::npos;
  std::size_t skip = 0;
  // Whichever blank line comes first, LF LF or CRLF CRLF, ends the header lines, and skip is its
  // length.
  if (crlf != std::string_view::npos && (crlfcrlf == std::string_view::npos || crlf < crlfcrlf)) {
    split = crlf;
    skip = 2;
  } else if (crlfcrlf != std::string_view::npos) {
    split = crlfcrlf;
    skip = 4;
  }
  if (split == std::string_view::npos)
    throw std::runtime_error("no blank line between the header lines and the body");
  for (std::string_view line : Lines(text.substr(0, split))) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
      throw std::runtime_error("not a header line: " + std::string(line));
    const std::string_view field = Trim(line.substr(0, colon));
    const std::string_view value = Trim(line.substr(colon + 1));
    // Field names match in any letter case, and a repeated field overwrites the earlier one. Any
    // field outside the six handled here throws.
    if (EqualsIgnoreCase(field, "From")) {
      const std::vector<MailAddress> from = ParseAddressList(value);
      if (from.size() != 1) throw std::runtime_error("From needs exactly one address");
      src.from = from.front();
    } else if (EqualsIgnoreCase(field, "To")) {
      src.to = ParseAddressList(value);
    } else if (EqualsIgnoreCase(field, "Cc")) {
      src.cc = ParseAddressList(value);
    } else if (EqualsIgnoreCase(field, "Subject")) {
      src.subject = std::string(value);
    } else if (EqualsIgnoreCase(field, "Date")) {
      src.date = std::string(value);
    } else if (EqualsIgnoreCase(field, "Content-Type")) {
      if (value == "text/rtf") {
        src.body_is_rtf = true;
      } else if (value != "text/plain") {
        throw std::runtime_error("Content-Type must be text/plain or text/rtf");
      }
    } else {
      throw std::runtime_error("unknown header field: " + std::string(field));
    }
  }
  // Cc and Content-Type are optional; the other four are required, and the Date must also parse.
  if (src.from.email.empty() || src.to.empty() || src.subject.empty() || src.date.empty())
    throw std::runtime_error("From, To, Subject and Date are all needed");
  if (!ParseRfc822Date(src.date))
    throw std::runtime_error("Date is not of the form \"Tue, 7 Sep 2021 09:30:00 +0200\"");
  // The body is everything after the blank line, unchanged.
  src.body = std::string(text.substr(split + skip));
  return src;
}

// The day name before a comma is dropped and not checked. sscanf needs day, month, year and time
// (six fields), and the zone is optional. Only a numeric ±hhmm zone moves the result; a zone such
// as "GMT" leaves the offset at 0. Month names are matched case-sensitively.
std::optional<std::int64_t> ParseRfc822Date(std::string_view text) {
  std::string_view s = Trim(text);
  const std::size_t comma = s.find(',');
  if (comma != std::string_view::npos) s = Trim(s.substr(comma + 1));
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  char month_name[4] = {};
  char zone[8] = {};
  const std::string copy(s);
  const int got = std::sscanf(copy.c_str(), "%d %3s %d %d:%d:%d %7s", &day, month_name, &year,
                              &hour, &minute, &second, zone);
  if (got < 6) return std::nullopt;
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int month = 0;
  for (int i = 0; i < 12; ++i) {
    if (kMonths[static_cast<std::size_t>(i)] == month_name) month = i + 1;
  }
  if (month == 0 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  int offset_minutes = 0;
  if (got == 7 && (zone[0] == '+' || zone[0] == '-')) {
    const int hhmm = std::atoi(zone + 1);
    offset_minutes = (hhmm / 100) * 60 + hhmm % 100;
    if (zone[0] == '-') offset_minutes = -offset_minutes;
  }
  // Days from 1970-01-01 in the proleptic Gregorian calendar.
  const int y = month <= 2 ? year - 1 : year;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int mp = (month + 9) % 12;
  const int doy = (153 * mp + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = std::int64_t{era} * 146097 + doe - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second - offset_minutes * 60;
}

// Each line ends in CRLF, the last included. Bullets get U+2022 and a space, headings just lose
// their mark, and ** and __ are removed.
std::string MarkupToPlainText(std::string_view marked) {
  std::string out;
  for (std::string_view raw : Lines(marked)) {
    const BodyLine line = ClassifyLine(raw);
    if (line.kind == BodyLine::Kind::kBullet) out += "\xE2\x80\xA2 ";  // bullet
    out += StripMarks(line.text);
    out += "\r\n";
  }
  return out;
}

// Headings are wrapped in a group with font f1, size 28 half-points, bold and colour 1, so the
// styling ends with the group.
std::string MarkupToRtf(std::string_view marked) {
  std::string out =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033"
      "{\\fonttbl{\\f0\\fswiss\\fcharset0 Calibri;}{\\f1\\froman\\fcharset0 Cambria;}}\r\n"
      "{\\colortbl ;\\red31\\green56\\blue100;\\red0\\green0\\blue0;}\r\n"
      "{\\*\\generator Quillmere msgwriter;}\\viewkind4\\uc1\r\n"
      "\\pard\\sa0\\sl240\\slmult1\\f0\\fs22\\lang1033 ";
  for (std::string_view raw : Lines(marked)) {
    const BodyLine line = ClassifyLine(raw);
    if (line.kind == BodyLine::Kind::kHeading) out += "{\\f1\\fs28\\b\\cf1 ";
    if (line.kind == BodyLine::Kind::kBullet) out += "\\u8226?\\tab ";
    // "**" toggles bold and "__" toggles italic. Text between marks is escaped as it goes, and
    // styles still open at the end of the line are closed. For example, "a **b** c" gives "a \b
    // b\b0  c".
    bool bold = false;
    bool italic = false;
    std::string_view text = line.text;
    std::size_t run_start = 0;
    for (std::size_t i = 0; i + 1 <= text.size(); ++i) {
      const bool mark = i + 1 < text.size() && ((text[i] == '*' && text[i + 1] == '*') ||
                                                (text[i] == '_' && text[i + 1] == '_'));
      if (!mark) continue;
      AppendRtfText(out, text.substr(run_start, i - run_start));
      if (text[i] == '*') {
        bold = !bold;
        out += bold ? "\\b " : "\\b0 ";
      } else {
        italic = !italic;
        out += italic ? "\\i " : "\\i0 ";
      }
      ++i;
      run_start = i + 1;
    }
    AppendRtfText(out, text.substr(run_start));
    if (bold) out += "\\b0 ";
    if (italic) out += "\\i0 ";
    if (line.kind == BodyLine::Kind::kHeading) out += "}";
    out += "\\par\r\n";
  }
  out += "}\r\n";
  return out;
}

// ASCII text is returned unchanged.
std::string EncodeHeaderWord(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  // Encoded words stay under 76 characters: split between characters, fold between words.
  std::string out;
  std::size_t start = 0;
  // Each chunk takes whole UTF-8 sequences up to 42 bytes, which is 56 Base64 characters or 68
  // with the wrapper. If not even one sequence fits, the whole rest is taken. Chunks after the
  // first go on continuation lines starting with CRLF and a space.
  while (start < utf8.size()) {
    std::size_t end = start;
    while (end < utf8.size()) {
      std::size_t next = end + 1;
      while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80)
        ++next;
      if (next - start > 42) break;
      end = next;
    }
    if (end == start) end = utf8.size();
    if (!out.empty()) out += "\r\n ";
    out += "=?utf-8?B?" + Base64(utf8.substr(start, end - start)) + "?=";
    start = end;
  }
  return out;
}

std::string MakeTransportHeaders(const SampleSource& src) {
  // The domain is everything after the first '@', which ParseAddressList requires in every
  // address.
  const std::string domain = src.from.email.substr(src.from.email.find('@') + 1);
  // The id depends only on subject and date, so a source gives the same id on every run with the
  // same standard library. std::hash values differ between implementations.
  const std::size_t id_hash = std::hash<std::string>{}(src.subject + src.date);
  char id[32];
  std::snprintf(id, sizeof id, "%016zx", id_hash);
  std::string h;
  h += "Received: from mail." + domain + " (mail." + domain + " [192.0.2.25])\r\n";
  h += "\tby mx.quillmere.example with ESMTPS id " + std::string(id).substr(0, 12) + ";\r\n";
  h += "\t" + src.date + "\r\n";
  h += "MIME-Version: 1.0\r\n";
  h += "Date: " + src.date + "\r\n";
  h += "Message-ID: <" + std::string(id) + "@" + domain + ">\r\n";
  h += "From: " + FormatAddress(src.from) + "\r\n";
  h += FoldedAddressHeader("To", src.to);
  if (!src.cc.empty()) h += FoldedAddressHeader("Cc", src.cc);
  h += "Subject: " + EncodeHeaderWord(src.subject) + "\r\n";
  h += "Content-Type: multipart/alternative;\r\n\tboundary=\"_000_" + std::string(id) + "_\"\r\n";
  h += "X-Mailer: Quillmere msgwriter\r\n";
  // The empty line ends the header block.
  h += "\r\n";
  return h;
}

// src.date must parse, as ParseSampleSource ensures. The delivery time is set four seconds after
// the submit time.
MessageBuilder BuildSampleMessage(const SampleSource& src,
                                  const std::function<std::string(std::string_view)>& rtf_to_text) {
  MessageBuilder m;
  m.SetSubject(src.subject);
  m.SetTransportHeaders(MakeTransportHeaders(src));
  m.SetSender(src.from.name.empty() ? src.from.email : src.from.name, src.from.email);
  m.Props().SetUnicode(0x0C1E, "SMTP");  // sender address type
  m.SetDisplayTo(DisplayNames(src.to));
  if (!src.cc.empty()) m.SetDisplayCc(DisplayNames(src.cc));
  m.SetCodePage(1252);
  m.Props().SetInt32(prop::kInternetCodepage, 65001);
  const std::int64_t sent = *ParseRfc822Date(src.date);
  m.SetSubmitTime(sent);
  m.Props().SetTime(prop::kMessageDeliveryTime, FileTimeFromUnix(sent + 4));
  m.Props().SetInt32(0x0E07, 1);  // message flags: read
  // For an RTF source, a plain body is set only when rtf_to_text is given. Markup sources get both
  // bodies from the same text.
  if (src.body_is_rtf) {
    m.SetRtfBody(src.body);
    if (rtf_to_text) m.SetBody(rtf_to_text(src.body));
  } else {
    m.SetRtfBody(MarkupToRtf(src.body));
    m.SetBody(MarkupToPlainText(src.body));
  }
  // Recipients are added To first and then Cc, each using the address as display name when the
  // name is empty.
  for (const MailAddress& a : src.to)
    m.AddRecipient(a.name.empty() ? a.email : a.name, a.email, prop::kRecipientTo);
  for (const MailAddress& a : src.cc)
    m.AddRecipient(a.name.empty() ? a.email : a.name, a.email, prop::kRecipientCc);
  return m;
}

}  // namespace qm::testing
