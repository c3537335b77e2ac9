// Readable message sources (header lines, a blank line, a body) turned into message files:
// transport headers, recipients, a plain body and an RTF body made from the same text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msgwriter/MessageWriter.h"

namespace qm::testing {

struct MailAddress {
  std::string name;  // may be empty
  std::string email;
};

struct SampleSource {
  MailAddress from;
  std::vector<MailAddress> to;
  std::vector<MailAddress> cc;
  std::string subject;
  std::string date;  // as written, RFC 822 form
  std::string body;  // plain text with **bold** and __italic__ marks, or RTF
  bool body_is_rtf = false;
};

// Parses the source; throws std::runtime_error with the line at fault.
SampleSource ParseSampleSource(std::string_view text);

// "Name <email>, other@x" split at commas outside quotes and angle brackets.
std::vector<MailAddress> ParseAddressList(std::string_view text);

// Seconds since 1970 of "Tue, 7 Sep 2021 09:30:00 +0200"; nullopt when the form does not fit.
std::optional<std::int64_t> ParseRfc822Date(std::string_view text);

// The text without its emphasis marks, and the same text as an RTF document (\uN escapes for
// everything outside ASCII, \b and \i for the marks).
std::string MarkupToPlainText(std::string_view marked);
std::string MarkupToRtf(std::string_view marked);

// A header value in RFC 2047 form when it holds more than ASCII.
std::string EncodeHeaderWord(std::string_view utf8);
// The transport headers a mail server would have delivered, long lines folded.
std::string MakeTransportHeaders(const SampleSource& source);

// rtf_to_text gives the plain body of an RTF source; without it such a message has no plain body.
MessageBuilder BuildSampleMessage(
    const SampleSource& source,
    const std::function<std::string(std::string_view)>& rtf_to_text = {});

}  // namespace qm::testing
