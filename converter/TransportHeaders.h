// The header lines the converter prints (From, To, Subject, Date), taken from a message's
// transport headers: unfolded, encoded words decoded, and the date on a 12-hour clock.
#pragma once

#include <string>
#include <string_view>

namespace qm {

struct HeaderValues {
  std::string from;
  std::string to;
  std::string subject;
  std::string date_sent;
};

// Joins folded lines (a line starting with a blank or tab continues the one before) and
// drops the carriage returns of CR LF line ends.
std::string UnfoldHeaders(std::string_view headers);

// Decodes RFC 2047 encoded words ("=?charset?B?...?=", "=?charset?Q?...?="); words in an
// unknown charset or badly encoded stay as they are.
std::string DecodeEncodedWords(std::string_view value);

// "Mon, 6 Dec 2021 19:05:09 +0000" -> "Mon, 6 Dec 2021 7:05:09 PM"; throws ConvertError when
// the value lacks the weekday-and-time form.
std::string FormatDateSent(std::string_view value);

// Throws ConvertError when a value is missing or empty or the date has the wrong form.
HeaderValues ExtractHeaderValues(std::string_view transport_headers);

}  // namespace qm
