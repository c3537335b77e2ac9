// The printed form of a mail item: one HTML page, a memo header with the sender's name as its
// heading and the header lines, then the body's own document as the mail shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/BodySlices.h"
#include "mail/ItemFields.h"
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
  // The time is when the message arrived, labelled so.
  bool sent_time_is_received = false;
  // The heading and the sender, time, recipient and subject lines; an item that is no message
  // (a note) prints without them. Lines without a value are left out, the subject's excepted.
  bool mail_lines = true;
  // The fields of the item's class, after the subject.
  std::vector<ItemField> item_rows;
};

// The sender as the From line shows it: "Name <address>", or the one of them there is.
std::string SenderText(const MemoFields& fields);

// "Monday, December 6, 2021 7:05 PM".
std::string FormatSentTime(const LocalTimeOfDay& local_time);

// The page titled `title`: the memo header, then `body_html` (a whole HTML document in UTF-8)
// below it, in a frame of its own (id kBodyFrameId) that holds the body in a closed shadow root:
// nothing the body says reaches the header, and the body draws only inside its frame. The page
// keeps the body's document type, so a body written for a browser's quirks mode renders in it.
// The header's element has the id kMemoHeaderId.
std::string LayOutMemo(const MemoFields& fields, std::string_view title,
                       std::string_view body_html);

// The memo page of a long body as several pages printed one after another (the body cut
// between its blocks, see SliceBody): the first with the header, the others continuing the
// body on sheets of their own. A body short enough, or one that cannot be cut, is the one page
// LayOutMemo makes.
std::vector<std::string> LayOutMemoPages(const MemoFields& fields, std::string_view title,
                                         std::string_view body_html,
                                         std::size_t slice_bytes = kBodySliceBytes);

inline constexpr std::string_view kMemoHeaderId = "quillmere-memo";
inline constexpr std::string_view kBodyFrameId = "quillmere-body";

}  // namespace qm::mail
