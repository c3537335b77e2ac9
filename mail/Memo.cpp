// Laying out a mail item as a memo: heading, header lines with bold labels, a blank line, body.
#include "mail/Memo.h"

#include <time.h>

#include <array>
#include <cstdio>
#include <string_view>

namespace qm::mail {

namespace {

constexpr const char* kMemoFont = "Arial";
constexpr int kHeadingHalfPoints = 32;
constexpr int kFieldHalfPoints = 20;
constexpr int kBodyHalfPoints = 22;

constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonths = {"January",   "February", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};

rtf::CharFormat Format(int half_points, bool bold) {
  rtf::CharFormat format;
  format.font = kMemoFont;
  format.half_points = half_points;
  format.bold = bold;
  return format;
}

// Control characters would print as boxes; a header value keeps to one line.
std::string Printable(std::string_view text, bool one_line) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r' || c == '\n') {
      if (one_line && !out.empty() && out.back() != ' ') out += ' ';
      if (!one_line) out += c;
    } else if (c == '\t') {
      out += one_line ? ' ' : '\t';
    } else if (byte >= 0x20 && byte != 0x7F) {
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

rtf::Paragraph Line(std::string text, const rtf::CharFormat& format) {
  rtf::Paragraph paragraph;
  paragraph.runs.push_back(rtf::Run{std::move(text), format});
  return paragraph;
}

void AddField(rtf::Document& memo, const char* label, const std::string& value) {
  rtf::Paragraph paragraph;
  paragraph.runs.push_back(rtf::Run{std::string(label) + " ", Format(kFieldHalfPoints, true)});
  paragraph.runs.push_back(rtf::Run{Printable(value, true), Format(kFieldHalfPoints, false)});
  memo.paragraphs.push_back(std::move(paragraph));
}

std::string FromLine(const MemoFields& fields) {
  std::string name = Trimmed(fields.sender_name);
  std::string address = Trimmed(fields.sender_address);
  if (name.empty()) return address;
  if (address.empty() || address == name) return name;
  return name + " <" + address + ">";
}

}  // namespace

std::string FormatSentTime(std::int64_t unix_seconds) {
  const auto seconds = static_cast<time_t>(unix_seconds);
  tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return {};
  const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  char clock[8];
  std::snprintf(clock, sizeof clock, "%d:%02d", hour12, local.tm_min % 60);
  std::string text = kWeekdays[static_cast<std::size_t>(local.tm_wday) % 7];
  text += ", ";
  text += kMonths[static_cast<std::size_t>(local.tm_mon) % 12];
  text += ' ';
  text += std::to_string(local.tm_mday);
  text += ", ";
  text += std::to_string(local.tm_year + 1900);
  text += ' ';
  text += clock;
  text += local.tm_hour < 12 ? " AM" : " PM";
  return text;
}

rtf::Document LayOutMemo(const MemoFields& fields, const std::string& body,
                         const rtf::Document* rich_body) {
  rtf::Document memo;
  std::string heading = Printable(Trimmed(fields.sender_name), true);
  if (heading.empty()) heading = Printable(Trimmed(fields.sender_address), true);
  if (!heading.empty()) {
    memo.paragraphs.push_back(Line(heading, Format(kHeadingHalfPoints, true)));
    memo.paragraphs.push_back(Line("", Format(kFieldHalfPoints, false)));
  }

  AddField(memo, "From:", FromLine(fields));
  if (fields.sent_time) AddField(memo, "Sent:", FormatSentTime(*fields.sent_time));
  AddField(memo, "To:", fields.to);
  if (!Trimmed(fields.cc).empty()) AddField(memo, "Cc:", fields.cc);
  AddField(memo, "Subject:", fields.subject);
  if (!fields.attachment_names.empty()) {
    std::string names;
    for (const auto& name : fields.attachment_names) {
      if (!names.empty()) names += "; ";
      names += name;
    }
    AddField(memo, "Attachments:", names);
  }
  memo.paragraphs.push_back(Line("", Format(kFieldHalfPoints, false)));

  if (rich_body != nullptr) {
    memo.paragraphs.insert(memo.paragraphs.end(), rich_body->paragraphs.begin(),
                           rich_body->paragraphs.end());
    return memo;
  }
  const std::string text = Printable(body, false);
  const rtf::CharFormat body_format = Format(kBodyHalfPoints, false);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    memo.paragraphs.push_back(Line(text.substr(start, end - start), body_format));
    if (end == text.size()) break;
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return memo;
}

}  // namespace qm::mail
