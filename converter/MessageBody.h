// The body of a message as the user sees it, as one HTML document for the renderer: the HTML
// body, else the HTML an RTF body encapsulates, else the rich text as HTML, else plain text;
// with the parts the document shows and which attachments remain to be listed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "converter/BodyParts.h"
#include "converter/Message.h"

namespace qm::html {

enum class BodySource { kNone, kHtml, kEncapsulatedHtml, kRichText, kPlainText };

// The type to hand the renderer with the document: the charset it names overrides whatever
// the document itself may still declare.
inline constexpr std::string_view kBodyMimeType = "text/html;charset=utf-8";

struct MessageBody {
  BodySource source = BodySource::kNone;
  std::string html;                      // a whole document in UTF-8; its <meta> charsets say utf-8
  std::vector<BodyPart> parts;           // RTF pictures and inline attachments, found with FindPart
  std::vector<bool> inline_attachments;  // per Message::Attachments() index: shown in the body
  std::vector<bool> listed_attachments;  // per attachment: to list under "Attachments:"
};

// A damaged source is passed over for the next one; a message without any body gives an empty
// document. Throws only what reading the attachments' list throws.
MessageBody ReadMessageBody(const Message& message);
MessageBody ReadMessageBody(const Message& message, const std::vector<Attachment>& attachments);

}  // namespace qm::html
