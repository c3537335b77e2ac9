// Reading the texts of a message: the body in the order plain, RTF, HTML, and as the reader
// sees it; the recipients' display lines; the sender, the sent time and the attachments' names.
#include "mail/MailContent.h"

#include <string_view>

#include "converter/CompressedRtf.h"
#include "converter/ConvertError.h"
#include "converter/FormatConstants.h"
#include "converter/Message.h"
#include "converter/MessageBody.h"
#include "converter/RtfReader.h"
#include "converter/TransportHeaders.h"
#include "mail/HtmlText.h"
#include "mail/Pictures.h"

namespace qm::mail {

namespace {

// RTF bodies say in their header which format they were made from.
constexpr std::size_t kRtfHeaderScan = 512;

std::string TextOf(const PropertyStore& store, std::uint16_t id) {
  return Lenient([&] { return store.GetText(id); }).value_or("");
}

// Names and subjects that some programs store as MIME encoded words ("=?UTF-8?Q?...?=") read
// as their text, as the mail application shows them.
std::string Displayed(std::string value) {
  if (value.find("=?") == std::string::npos) return value;
  return DecodeEncodedWords(value);
}
std::optional<std::string> Displayed(std::optional<std::string> value) {
  if (value) *value = Displayed(std::move(*value));
  return value;
}

// An Exchange directory name ("/O=...") is no address a reader can use.
bool IsUsableAddress(const std::string& address) {
  return !address.empty() && address.front() != '/';
}

std::string RecipientLine(const std::vector<Recipient>& recipients, RecipientType type) {
  std::string line;
  for (const auto& r : recipients) {
    if (r.type != type) continue;
    const std::string name = r.display_name.empty() ? r.email : Displayed(r.display_name);
    if (name.empty()) continue;
    if (!line.empty()) line += "; ";
    line += name;
  }
  return line;
}

void ReadSender(const Message& message, MailContent& content) {
  content.sender_name = Displayed(TextOf(message, msg::kPidSenderName));
  if (content.sender_name.empty())
    content.sender_name = Displayed(TextOf(message, msg::kPidSentRepresentingName));
  for (std::uint16_t id :
       {msg::kPidSenderSmtpAddress, msg::kPidSenderEmailAddress,
        msg::kPidSentRepresentingSmtpAddress, msg::kPidSentRepresentingEmailAddress}) {
    std::string address = TextOf(message, id);
    if (IsUsableAddress(address)) {
      content.sender_address = std::move(address);
      break;
    }
  }
}

// The body the reader sees, and the attachments that are not part of it.
void ReadShownBody(const Message& message, MailContent& content) {
  auto attachments = Lenient([&] { return std::optional(message.Attachments()); });
  if (!attachments) attachments.emplace();
  auto body = Lenient([&] { return std::optional(html::ReadMessageBody(message, *attachments)); });
  // An RTF body can expand to far more HTML than the message holds: past the limit it prints
  // as its plain text.
  if (body && !(body->source == html::BodySource::kRichText && body->html.size() > kMaxRtfHtml)) {
    content.body_html = std::move(body->html);
    content.body_parts = std::move(body->parts);
    BoundPictures(content.body_parts);
  }
  for (std::size_t i = 0; i < attachments->size(); ++i) {
    const Attachment& a = (*attachments)[i];
    const bool listed = body ? body->listed_attachments.at(i) : !a.hidden;
    if (!listed) continue;
    // The name the mail application lists it by: its display name, else its file's.
    const std::string& name = !a.display_name.empty() ? a.display_name
                              : !a.long_name.empty()  ? a.long_name
                                                      : a.short_name;
    if (!name.empty()) content.attachment_names.push_back(name);
  }
}

// A draft was never sent and shows no time of sending; a message that arrived without one
// shows when it arrived.
void ReadTimes(const Message& message, MailContent& content) {
  const auto flags = Lenient([&] { return message.GetInt32(msg::kPidMessageFlags); });
  if (flags && (*flags & msg::kMessageFlagUnsent) != 0) return;
  content.sent_time = Lenient([&] { return message.GetFileTime(msg::kPidClientSubmitTime); });
  if (content.sent_time) return;
  content.sent_time = Lenient([&] { return message.GetFileTime(msg::kPidMessageDeliveryTime); });
  content.sent_time_is_received = content.sent_time.has_value();
}

int FormatOfRtf(std::string_view rtf) {
  const std::string_view head = rtf.substr(0, kRtfHeaderScan);
  if (head.find("\\fromhtml") != std::string_view::npos) return body_format::kHtml;
  if (head.find("\\fromtext") != std::string_view::npos) return body_format::kPlain;
  return body_format::kRichText;
}

void ReadBody(const Message& message, MailContent& content) {
  const auto plain = Lenient([&] { return message.Body(); });

  std::optional<std::string> rtf;
  if (const auto stored = Lenient([&] { return message.RtfCompressed(); });
      stored && !stored->empty()) {
    rtf = Lenient([&] { return std::optional(DecompressRtf(*stored)); });
  }
  std::optional<rtf::Document> rich_body;
  if (rtf) rich_body = Lenient([&] { return std::optional(rtf::ReadRtf(*rtf)); });

  const auto html = Lenient([&] { return message.Html(); });

  if (plain && !plain->empty()) {
    content.body = WithCrLf(*plain);
  } else if (rich_body) {
    content.body = WithCrLf(rich_body->PlainText());
  } else if (html) {
    content.body = WithCrLf(HtmlToText(*html));
  }

  // What the message was written in decides the format; the stored native format wins.
  if (const auto native = Lenient([&] { return message.GetInt32(msg::kPidNativeBody); }); native) {
    if (*native == 1) content.body_format = body_format::kPlain;
    if (*native == 2) content.body_format = body_format::kRichText;
    if (*native == 3) content.body_format = body_format::kHtml;
    if (*native >= 1 && *native <= 3) return;
  }
  if (html) {
    content.body_format = body_format::kHtml;
  } else if (rtf) {
    content.body_format = FormatOfRtf(*rtf);
  } else {
    content.body_format = body_format::kPlain;
  }
}

}  // namespace

std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

MailContent ReadMailContent(std::span<const std::uint8_t> file, const LocalTimeOf& local_time) {
  return ReadMailContent(Message::Load(file), local_time);
}

MailContent ReadMailContent(const Message& message, const LocalTimeOf& local_time) {
  MailContent content;
  content.subject = Displayed(TextOf(message, msg::kPidSubject));

  std::optional<std::vector<Recipient>> recipients;
  auto recipients_of = [&]() -> const std::vector<Recipient>& {
    if (!recipients) {
      recipients = Lenient([&] { return std::optional(message.Recipients()); });
      if (!recipients) recipients.emplace();
    }
    return *recipients;
  };
  // The display lines are what the mail application shows; files without them get one made
  // from the recipient table.
  const auto to = Displayed(Lenient([&] { return message.GetText(msg::kPidDisplayTo); }));
  content.to = to ? *to : RecipientLine(recipients_of(), RecipientType::kTo);
  const auto cc = Displayed(Lenient([&] { return message.GetText(msg::kPidDisplayCc); }));
  content.cc = cc ? *cc : RecipientLine(recipients_of(), RecipientType::kCc);

  ReadSender(message, content);
  ReadTimes(message, content);
  content.modified_time =
      Lenient([&] { return message.GetFileTime(msg::kPidLastModificationTime); });
  if (const auto message_class = Lenient([&] { return message.GetText(msg::kPidMessageClass); }))
    content.message_class = *message_class;
  ReadShownBody(message, content);
  ReadBody(message, content);

  ItemFields item = ReadItemFields(message, local_time);
  content.kind = item.kind;
  content.item_rows = std::move(item.rows);
  // A report without a text of its own says what a mail client says for it.
  if (!item.report_text.empty() && content.body.find_first_not_of(" \t\r\n") == std::string::npos) {
    content.body = WithCrLf(item.report_text);
    content.body_html.clear();
    content.body_parts.clear();
  }
  return content;
}

}  // namespace qm::mail
