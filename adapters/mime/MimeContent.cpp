// Internet messages read with GMime.
#include "adapters/mime/MimeContent.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "converter/ConvertError.h"
#include "converter/HtmlCharset.h"

namespace qm::mime {

namespace {

// Parts nest no deeper, and no message has more of them, than this: beyond is no mail.
constexpr int kMaxDepth = 32;
// The count compared against this is leaves plus attached messages; multipart containers are not
// counted.
constexpr std::size_t kMaxParts = 2000;

// A deleter for GMime's reference-counted objects: it drops one reference instead of deleting, and
// ignores null.
template <typename T>
struct Unref {
  void operator()(T* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref<T>>;

// GMime getters give null for a missing field; this turns that into an empty string.
std::string Text(const char* text) {
  return text == nullptr ? std::string() : std::string(text);
}

// Each byte goes through unsigned char so bytes above 0x7F are not passed to tolower as negative
// values.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// "Name; Name" as Outlook's display lines show recipients: the name, else the address.
std::string DisplayLine(InternetAddressList* list) {
  std::string line;
  if (list == nullptr) return line;
  const int count = internet_address_list_length(list);
  for (int i = 0; i < count; ++i) {
    InternetAddress* address = internet_address_list_get_address(list, i);
    std::string shown = Text(internet_address_get_name(address));
    if (shown.empty() && INTERNET_ADDRESS_IS_MAILBOX(address)) {
      shown = Text(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
    }
    // An entry with neither a name nor a mailbox address is skipped, so the line never shows an
    // empty name between separators.
    if (shown.empty()) continue;
    if (!line.empty()) line += "; ";
    line += shown;
  }
  return line;
}

// Writing the content through its data wrapper undoes the transfer encoding (base64,
// quoted-printable). The vector copies the bytes while the memory stream that holds them is still
// alive.
std::vector<std::uint8_t> DecodedBytes(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (content == nullptr) return {};
  Owned<GMimeStream> out(g_mime_stream_mem_new());
  g_mime_data_wrapper_write_to_stream(content, out.get());
  GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
  return std::vector<std::uint8_t>(array->data, array->data + array->len);
}

// Text parts are converted from their declared charset to UTF-8 by GMime, and the returned buffer
// is freed with g_free. Any other part yields its decoded bytes unchanged.
std::string DecodedText(GMimePart* part) {
  if (GMIME_IS_TEXT_PART(part)) {
    char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
    std::string decoded = Text(text);
    g_free(text);
    return decoded;
  }
  const std::vector<std::uint8_t> bytes = DecodedBytes(part);
  return std::string(bytes.begin(), bytes.end());
}

// A leaf part as the walk found it.
struct Leaf {
  // This points into the parsed message, so a Leaf is usable only while that message is held.
  GMimePart* part;
  std::string type;  // "text/html", lower case
  bool attachment;   // its disposition says so
  std::string file_name;
  std::string content_id;
  std::string location;
};

// A record of the message's contents that FindBody, ReadMimeContent and ReadMimeAttachments all
// read.
struct Walk {
  std::vector<Leaf> leaves;
  std::vector<std::string> attached_messages;  // their subjects, as the list names them
  // Leaves and attached messages in the message's order: an index into `leaves`, or the
  // attached message itself.
  std::vector<std::pair<std::size_t, GMimeMessagePart*>> order;
};

// A depth-first walk in document order. Multiparts are entered child by child, and an attached
// message is recorded but not entered, so its own parts never become leaves. Objects that are none
// of these are ignored.
void Collect(GMimeObject* object, int depth, Walk& walk) {
  if (object == nullptr) return;
  // The check runs on entry, before the object is handled. A chain of 33 nested multiparts
  // therefore throws when the 33rd is reached.
  if (depth > kMaxDepth || walk.leaves.size() + walk.attached_messages.size() > kMaxParts) {
    throw ConvertError("the message's parts nest too deeply or are too many");
  }
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i)
      Collect(g_mime_multipart_get_part(multipart, i), depth + 1, walk);
    return;
  }
  if (GMIME_IS_MESSAGE_PART(object)) {
    GMimeMessage* attached = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
    std::string name =
        attached != nullptr ? Text(g_mime_message_get_subject(attached)) : std::string();
    walk.attached_messages.push_back((name.empty() ? "message" : name) + ".eml");
    // For an attached message the index is a placeholder: a non-null pointer is what marks the
    // entry.
    walk.order.emplace_back(0, GMIME_MESSAGE_PART(object));
    return;
  }
  if (!GMIME_IS_PART(object)) return;
  GMimePart* part = GMIME_PART(object);
  GMimeContentType* type = g_mime_object_get_content_type(object);
  GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
  // The index is taken before push_back, so it is the new leaf's position.
  walk.order.emplace_back(walk.leaves.size(), nullptr);
  walk.leaves.push_back(Leaf{
      part,
      Lower(Text(g_mime_content_type_get_media_type(type)) + "/" +
            Text(g_mime_content_type_get_media_subtype(type))),
      disposition != nullptr && g_mime_content_disposition_is_attachment(disposition),
      Text(g_mime_part_get_filename(part)),
      Text(g_mime_part_get_content_id(part)),
      Text(g_mime_part_get_content_location(part)),
  });
}

// A case-insensitive substring test. An empty name matches nothing, otherwise every leaf without a
// location would count as shown.
bool Mentions(const std::string& lower_html, const std::string& name) {
  return !name.empty() && lower_html.find(Lower(name)) != std::string::npos;
}

// g_mime_init runs once per process, even when several threads parse their first message at once.
void EnsureInitialised() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

}  // namespace

namespace {

// The parser accepts almost any bytes, so the header test decides. "just some words\n" parses, but
// it has no From, Date or Message-ID, and becomes a ConvertError.
Owned<GMimeMessage> ParseMessage(std::span<const std::uint8_t> bytes) {
  EnsureInitialised();
  Owned<GMimeStream> stream(
      g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  Owned<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  Owned<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
  GMimeObject* header_owner = GMIME_OBJECT(message.get());
  // Anything parses as headers and a body; a message names at least one of these.
  const bool has_header =
      message != nullptr && (g_mime_object_get_header(header_owner, "From") != nullptr ||
                             g_mime_object_get_header(header_owner, "Date") != nullptr ||
                             g_mime_object_get_header(header_owner, "Message-ID") != nullptr);
  if (!has_header) throw ConvertError("it is neither an Outlook message nor an Internet message");
  return message;
}

// The parts the reader sees as the body: the first HTML and plain text leaves that are not
// attachments; and the HTML in lower case, to find the pictures it shows.
struct Body {
  // Both pointers point into a Walk's leaves, so a Body is valid only while that Walk is alive and
  // unchanged.
  const Leaf* html = nullptr;
  const Leaf* plain = nullptr;
  std::string html_text;
  std::string lower_html;
};

// The first non-attachment HTML and plain leaves in walk order are taken. In an alternative
// holding plain text and then a related part, the plain leaf comes from the alternative and the
// HTML from inside the related part. The HTML is passed through DeclareUtf8, and a lower-case copy
// is kept for searching.
Body FindBody(const Walk& walk) {
  Body body;
  for (const Leaf& leaf : walk.leaves) {
    if (leaf.attachment) continue;
    if (leaf.type == "text/html" && body.html == nullptr) body.html = &leaf;
    if (leaf.type == "text/plain" && body.plain == nullptr) body.plain = &leaf;
  }
  if (body.html != nullptr) {
    body.html_text = html::DeclareUtf8(DecodedText(body.html->part));
    body.lower_html = Lower(body.html_text);
  }
  return body;
}

// Without an HTML body nothing counts as shown. With one, content id "logo@x" matches an img src
// of "cid:logo@x", and a non-empty location matches anywhere in the HTML.
bool ShownInBody(const Leaf& leaf, const Body& body) {
  return body.html != nullptr &&
         ((!leaf.content_id.empty() && Mentions(body.lower_html, "cid:" + leaf.content_id)) ||
          Mentions(body.lower_html, leaf.location));
}

}  // namespace

// Header fields come first; only the first From address is used, and the date becomes Unix
// seconds. Then the walk picks the body, the pictures it shows and the names of the remaining
// attachments.
mail::MailContent ReadMimeContent(std::span<const std::uint8_t> bytes) {
  Owned<GMimeMessage> message = ParseMessage(bytes);
  mail::MailContent content;
  content.message_class = "IPM.Note";
  content.subject = Text(g_mime_message_get_subject(message.get()));
  if (InternetAddressList* from = g_mime_message_get_from(message.get());
      from != nullptr && internet_address_list_length(from) > 0) {
    InternetAddress* sender = internet_address_list_get_address(from, 0);
    content.sender_name = Text(internet_address_get_name(sender));
    if (INTERNET_ADDRESS_IS_MAILBOX(sender)) {
      content.sender_address =
          Text(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(sender)));
    }
  }
  content.to = DisplayLine(g_mime_message_get_to(message.get()));
  content.cc = DisplayLine(g_mime_message_get_cc(message.get()));
  if (GDateTime* date = g_mime_message_get_date(message.get())) {
    content.sent_time = g_date_time_to_unix(date);
  }

  Walk walk;
  Collect(g_mime_message_get_mime_part(message.get()), 0, walk);
  const Body body = FindBody(walk);
  // The body format is set to HTML only when an HTML leaf exists; otherwise it keeps MailContent's
  // default.
  if (body.html != nullptr) {
    content.body_html = body.html_text;
    content.body_format = body_format::kHtml;
  }
  // WithCrLf turns the plain text's line ends into CR LF, as the tests expect ("Line one\nLine
  // two\n" becomes "Line one\r\nLine two\r\n").
  content.body =
      mail::WithCrLf(body.plain != nullptr ? DecodedText(body.plain->part) : std::string());
  // Each other leaf is either a picture the HTML shows (with its bytes), or listed by name when it
  // has a file name or an attachment disposition. Unnamed inline leaves the HTML does not show are
  // dropped.
  for (const Leaf& leaf : walk.leaves) {
    if (&leaf == body.html || &leaf == body.plain) continue;
    if (ShownInBody(leaf, body)) {
      html::BodyPart part;
      part.content_id = leaf.content_id;
      part.location = leaf.location;
      part.mime_type = leaf.type;
      part.bytes = DecodedBytes(leaf.part);
      content.body_parts.push_back(std::move(part));
    } else if (!leaf.file_name.empty() || leaf.attachment) {
      content.attachment_names.push_back(leaf.file_name.empty() ? "attachment" : leaf.file_name);
    }
  }
  // Attached messages are appended after every leaf, whatever their place in the message.
  for (const std::string& name : walk.attached_messages)
    content.attachment_names.push_back(name);
  return content;
}

// Applies the same choice of files as ReadMimeContent, but follows walk.order, so attached
// messages keep their place among the files. An attached message whose inner message is missing is
// skipped.
std::vector<MimeAttachment> ReadMimeAttachments(std::span<const std::uint8_t> bytes) {
  Owned<GMimeMessage> message = ParseMessage(bytes);
  Walk walk;
  Collect(g_mime_message_get_mime_part(message.get()), 0, walk);
  const Body body = FindBody(walk);
  std::vector<MimeAttachment> attachments;
  for (const auto& [index, attached] : walk.order) {
    MimeAttachment file;
    if (attached != nullptr) {
      GMimeMessage* inner = g_mime_message_part_get_message(attached);
      if (inner == nullptr) continue;
      const std::string subject = Text(g_mime_message_get_subject(inner));
      file.name = (subject.empty() ? "message" : subject) + ".eml";
      file.mime_type = "message/rfc822";
      file.message = true;
      Owned<GMimeStream> out(g_mime_stream_mem_new());
      // The inner message is written out whole, headers included, so its bytes parse again as a
      // message.
      g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, out.get());
      GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
      file.bytes.assign(array->data, array->data + array->len);
    } else {
      const Leaf& leaf = walk.leaves[index];
      if (&leaf == body.html || &leaf == body.plain || ShownInBody(leaf, body)) continue;
      if (leaf.file_name.empty() && !leaf.attachment) continue;
      file.name = leaf.file_name.empty() ? "attachment" : leaf.file_name;
      file.mime_type = leaf.type;
      file.bytes = DecodedBytes(leaf.part);
    }
    attachments.push_back(std::move(file));
  }
  return attachments;
}

}  // namespace qm::mime
