// What the mail engine keeps of a message file: the texts an item shows and prints, read once
// from the file so that no item holds the file itself.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "converter/BodyParts.h"
#include "mail/ItemFields.h"
#include "platform/LocalTime.h"
#include "platform/Platform.h"

namespace qm {
class Message;
}

namespace qm::mail {

struct MailContent {
  std::string subject;
  std::string to;
  std::string cc;
  std::string sender_name;
  std::string sender_address;
  std::optional<std::int64_t> sent_time;  // seconds since 1970-01-01 UTC
  // The time is when the message arrived: it has no time of sending.
  bool sent_time_is_received = false;
  // What the item is, and the fields of its class (none for e-mail).
  ItemKind kind = ItemKind::kMail;
  std::vector<ItemField> item_rows;
  std::optional<std::int64_t> modified_time;
  std::string message_class;  // "IPM.Note", "IPM.Appointment"...
  // The attachments the reader sees as such: not hidden, not shown inside the body.
  std::vector<std::string> attachment_names;
  // Plain text, lines ending in CR LF.
  std::string body;
  int body_format = body_format::kPlain;
  // The body as the reader sees it, for the printout: a whole HTML document (UTF-8) and the
  // parts it shows, pictures too large to draw made frames (BoundPictures). Empty when the
  // plain text prints instead.
  std::string body_html;
  std::vector<html::BodyPart> body_parts;
};

// The most HTML an RTF body may be turned into to print as it looks; a larger one prints as
// its plain text.
inline constexpr std::size_t kMaxRtfHtml = 8u << 20;

// Reads a message file's bytes. Throws ConvertError when they are not a readable message;
// a damaged optional part (a body, an attachment) is left out instead.
// `local_time` puts the item's dates (an appointment's start...) in the user's time zone.
MailContent ReadMailContent(std::span<const std::uint8_t> file, const LocalTimeOf& local_time);
MailContent ReadMailContent(const Message& message, const LocalTimeOf& local_time);

// Text with every line break (CR LF, LF or CR alone) written as CR LF.
std::string WithCrLf(std::string_view text);

}  // namespace qm::mail
