// The printed form of a mail item: one HTML page, a memo header with the sender's name as its
// heading and the header lines, then the body's own document as the mail shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LocalTime.h"

namespace qm::mail {

struct MemoFields {
  std::string sender_name;
  std::string sender_address;
  std::optional<LocalTimeOfDay> sent_time;  // in the user's time zone
  std::string to;
  std::string cc;
  std::string subject;
  std::vector<std::string> attachment_names;
};

// "Monday, December 6, 2021 7:05 PM".
std::string FormatSentTime(const LocalTimeOfDay& local_time);

// The page titled `title`: the memo header, then `body_html` (a whole HTML document in UTF-8) as
// written. The page keeps the body's document type, so a body written for a browser's quirks
// mode renders in it. The header's element has the id kMemoHeaderId.
std::string LayOutMemo(const MemoFields& fields, std::string_view title,
                       std::string_view body_html);

inline constexpr std::string_view kMemoHeaderId = "quillmere-memo";

}  // namespace qm::mail
