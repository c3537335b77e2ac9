// The printed form of a mail item: a memo with the sender's name as its heading, the header
// lines and the body, as a rich-text document the print layer can print.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "converter/RichText.h"

namespace qm::mail {

struct MemoFields {
  std::string sender_name;
  std::string sender_address;
  std::optional<std::int64_t> sent_time;  // seconds since 1970-01-01 UTC
  std::string to;
  std::string cc;
  std::string subject;
  std::vector<std::string> attachment_names;
};

// "Monday, December 6, 2021 7:05 PM", in the local time zone.
std::string FormatSentTime(std::int64_t unix_seconds);

// The memo with a plain-text body (any line breaks), or with a formatted body when given.
rtf::Document LayOutMemo(const MemoFields& fields, const std::string& body,
                         const rtf::Document* rich_body);

}  // namespace qm::mail
