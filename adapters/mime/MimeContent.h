// Internet messages (.eml, RFC 5322 with MIME) read with GMime into what the mail engine
// prints: the header's texts, the body as the reader sees it and the pictures it shows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mail/MailContent.h"

namespace qm::mime {

// Reads an Internet message: multipart/alternative gives its HTML (else its plain text),
// multipart/related and inline parts the pictures the HTML names (by cid: or location),
// encoded words and charsets decoded, transfer encodings undone. Parts that are attachments
// (and attached messages, by their subject) are listed by name. Throws ConvertError when the
// bytes are no Internet message.
mail::MailContent ReadMimeContent(std::span<const std::uint8_t> bytes);

// A file an Internet message carries: a part's decoded bytes with its name and type, or an
// attached message (message/rfc822) written out whole.
struct MimeAttachment {
  std::string name;
  std::string mime_type;  // lower case, without parameters
  std::vector<std::uint8_t> bytes;
  bool message = false;
};

// The attachments ReadMimeContent lists by name, in the message's order, with their bytes.
// Throws ConvertError when the bytes are no Internet message.
std::vector<MimeAttachment> ReadMimeAttachments(std::span<const std::uint8_t> bytes);

}  // namespace qm::mime
