// Choosing and converting a message's body. Each source is read leniently: a property that
// cannot be read or converted counts as absent, so the next source shows instead.
#include "converter/MessageBody.h"

#include <optional>

#include "converter/CompressedRtf.h"
#include "converter/EncapsulatedBody.h"
#include "converter/HtmlCharset.h"
#include "converter/HtmlEscape.h"
#include "converter/RtfToHtml.h"

namespace qm::html {
namespace {

// Whitespace is space, tab, CR, LF and form feed. An empty string counts as blank.
bool IsBlank(std::string_view s) {
  return s.find_first_not_of(" \t\r\n\f") == std::string_view::npos;
}

// The body's document and parts, before attachments are considered.
MessageBody ChooseBody(const Message& message) {
  // Sources are tried in order: the HTML property, then the compressed RTF, then the plain body,
  // and finally an empty text body. A blank HTML property falls through to the RTF.
  MessageBody body;
  if (auto html = Lenient([&] { return message.Html(); }); html && !IsBlank(*html)) {
    body.source = BodySource::kHtml;
    body.html = DeclareUtf8(std::move(*html));
    return body;
  }

  std::optional<std::string> rtf;
  if (const auto stored = Lenient([&] { return message.RtfCompressed(); }); stored) {
    // The result is wrapped in optional so that a throw in Lenient gives nullopt. That keeps a
    // failed decompression apart from an empty result.
    rtf = Lenient([&] { return std::optional(DecompressRtf(*stored)); });
  }
  if (rtf) {
    const rtf::Encapsulation encapsulation = rtf::FindEncapsulation(*rtf);
    // When the encapsulated HTML is blank or fails, the else-if below still tries converting the
    // RTF itself, because the encapsulation is not kText.
    if (encapsulation == rtf::Encapsulation::kHtml) {
      auto html = Lenient([&] { return std::optional(rtf::DeencapsulateHtml(*rtf)); });
      if (html && !IsBlank(*html)) {
        body.source = BodySource::kEncapsulatedHtml;
        body.html = DeclareUtf8(std::move(*html));
        return body;
      }
    }
    if (encapsulation == rtf::Encapsulation::kText) {
      // A failed text de-encapsulation does not try RtfToHtml; the code goes on to the plain body
      // instead.
      if (auto text = Lenient([&] { return std::optional(rtf::DeencapsulateText(*rtf)); })) {
        body.source = BodySource::kPlainText;
        body.html = PlainTextToHtml(*text);
        return body;
      }
    } else if (auto converted = Lenient([&] { return std::optional(RtfToHtml(*rtf)); })) {
      body.source = BodySource::kRichText;
      body.html = std::move(converted->html);
      body.parts = std::move(converted->parts);
      return body;
    }
  }

  if (const auto text = Lenient([&] { return message.Body(); }); text) {
    body.source = BodySource::kPlainText;
    body.html = PlainTextToHtml(*text);
    return body;
  }
  // With no readable source, source keeps its default and the HTML is built from empty text.
  body.html = PlainTextToHtml("");
  return body;
}

}  // namespace

MessageBody ReadMessageBody(const Message& message) {
  return ReadMessageBody(message, message.Attachments());
}

// Inline use is resolved only for HTML bodies; every other source keeps all flags false. The
// listing loop below indexes inline_attachments by attachment, so it must hold exactly one flag
// per attachment.
MessageBody ReadMessageBody(const Message& message, const std::vector<Attachment>& attachments) {
  MessageBody body = ChooseBody(message);
  body.inline_attachments.assign(attachments.size(), false);
  if (body.source == BodySource::kHtml || body.source == BodySource::kEncapsulatedHtml) {
    InlineAttachments found = ResolveInlineAttachments(body.html, attachments);
    body.inline_attachments = std::move(found.used);
    for (BodyPart& part : found.parts)
      body.parts.push_back(std::move(part));
  }
  body.listed_attachments.resize(attachments.size());
  for (std::size_t i = 0; i < attachments.size(); ++i)
    body.listed_attachments[i] = IsListedAttachment(attachments[i], body.inline_attachments[i]);
  return body;
}

}  // namespace qm::html
