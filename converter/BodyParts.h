// The parts a message body's HTML refers to (pictures of an RTF body, inline attachments) and
// how a renderer finds the one a URL names: cid: references by content id, other references by
// content location or file name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "converter/Message.h"

namespace qm::html {

struct BodyPart {
  std::string content_id;  // the HTML names it as "cid:" + content_id; compared without case
  std::string location;    // a content location or file name the HTML may name it by; "" none
  std::string mime_type;   // "image/png", ...
  std::vector<std::uint8_t> bytes;
  std::optional<std::size_t> attachment;  // its index in Message::Attachments(), if it is one
};

// The attachments an HTML body shows inside itself.
struct InlineAttachments {
  std::vector<BodyPart> parts;  // one per attachment used, in attachment order
  std::vector<bool> used;       // per attachment: referenced by the HTML
};

// Finds the attachments the HTML refers to: "cid:" references in tags and style sheets against
// each attachment's content id (3712, without <> and case), and src/background/url()
// references against its content location (3713, else its long or short file name).
// Attachments without bytes (embedded messages, say) are never used.
InlineAttachments ResolveInlineAttachments(std::string_view html,
                                           const std::vector<Attachment>& attachments);

// The part a requested URL names: "cid:..." (percent-encoded or not, with or without <>) by
// content id; anything else by location, either the whole URL or its ending "/" + location
// (a reference resolved against a base URL). nullptr when no part matches.
const BodyPart* FindPart(std::span<const BodyPart> parts, std::string_view url);

// Whether the attachment belongs under "Attachments:": not when it is hidden (7FFE) or shown
// inside the body.
bool IsListedAttachment(const Attachment& attachment, bool used_inline);

// The MIME type of attachment bytes: the stored tag (370E) when there is one, else what the
// bytes or the file name's extension say, else application/octet-stream.
std::string AttachmentMimeType(const Attachment& attachment, std::span<const std::uint8_t> bytes);

}  // namespace qm::html
