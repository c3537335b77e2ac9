// The message-to-RTF conversion: the stored parts taken out of the message, converted, and
// written as one RTF document.
#include "converter/Converter.h"

#include <array>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <string>

#include "converter/CompressedRtf.h"
#include "converter/ConvertError.h"
#include "converter/FormatConstants.h"
#include "converter/Message.h"
#include "converter/RtfReader.h"
#include "converter/RtfWriter.h"
#include "converter/TransportHeaders.h"

namespace qm {
namespace {

// What the conversion needs from a message, taken out of it so that the message (and the file
// under it) can be let go before the body is expanded.
struct StoredParts {
  PropertyValue body;
  PropertyValue headers;
  std::optional<std::string> plain_body;  // where the RTF's paragraphs are, when it is unclear
  // A failure reading the headers is reported where the order of checks puts it: after the body's.
  std::exception_ptr headers_failure;
};

StoredParts TakeStoredParts(const Message& message) {
  StoredParts parts;
  parts.body = message.Get(msg::kPidRtfCompressed);
  try {
    parts.plain_body = message.Body();
  } catch (const ConvertError&) {
    // Only a guide for the body's paragraphs: the conversion goes on without it.
  }
  try {
    parts.headers = message.Get(msg::kPidTransportHeaders);
  } catch (const ConvertError&) {
    parts.headers_failure = std::current_exception();
  }
  return parts;
}

// The body's text ends with its last line that shows something: the blank lines after it (tabs
// and spaces only) would print as empty space, even an empty page.
void DropTrailingBlankLines(std::string& text) {
  std::size_t end = text.size();
  std::size_t keep = 0;  // just after the last line end that follows something visible
  for (std::size_t k = 0; k < end; ++k) {
    const char c = text[k];
    if (c == '\n') {
      // the line end stays if something visible came since the previous one
    } else if (c != ' ' && c != '\t' && c != '\r') {
      const std::size_t next = text.find('\n', k);
      keep = next == std::string::npos ? end : next + 1;
      k = next == std::string::npos ? end : next;
    }
  }
  text.resize(keep);
}

// Each large buffer is released as soon as the next stage has read it, so that no more than
// three of them (stored body, plain body, RTF or text) are held at once.
ConvertedMessage ConvertStoredParts(StoredParts parts) {
  constexpr std::string_view kBodyEnd = "\r\n";
  std::string body_rtf;
  if (parts.body.kind == PropertyValue::Kind::kBinary && !parts.body.bytes.empty()) {
    body_rtf = DecompressRtf(parts.body.bytes, kBodyEnd.size());
  } else if (parts.body.kind == PropertyValue::Kind::kText && !parts.body.text.empty()) {
    body_rtf =
        DecompressRtf(std::span(reinterpret_cast<const std::uint8_t*>(parts.body.text.data()),
                                parts.body.text.size()),
                      kBodyEnd.size());
  }
  parts.body = PropertyValue{};
  if (body_rtf.empty()) throw ConvertError("The message has no RTF body");
  body_rtf += kBodyEnd;
  ConvertedMessage out;
  out.body_text = rtf::RtfToText(body_rtf);
  body_rtf = std::string();
  if (parts.plain_body) {
    out.body_text = rtf::BreakAsPlainText(out.body_text, *parts.plain_body);
    parts.plain_body.reset();
  }
  DropTrailingBlankLines(out.body_text);

  if (parts.headers_failure) std::rethrow_exception(parts.headers_failure);
  std::string header_text;
  if (parts.headers.kind == PropertyValue::Kind::kText) {
    header_text = std::move(parts.headers.text);
  } else if (parts.headers.kind == PropertyValue::Kind::kBinary) {
    header_text.assign(parts.headers.bytes.begin(), parts.headers.bytes.end());
  }
  if (header_text.empty()) throw ConvertError("The message has no transport headers");
  out.header = ExtractHeaderValues(header_text);
  return out;
}

rtf::CharFormat HeaderFormat() {
  rtf::CharFormat format;
  format.font = std::string(kHeaderFont);
  format.half_points = kHeaderHalfPoints;
  return format;
}

// The output document's layout, appended to the model or to a streaming writer alike.
template <typename Output>
void ComposeDocument(const ConvertedMessage& parts, Output& out) {
  const HeaderValues& v = parts.header;
  const rtf::CharFormat header_format = HeaderFormat();
  out.Append(
      "From: " + v.from + "\nTo: " + v.to + "\nSubject: " + v.subject + "\nDate: " + v.date_sent,
      header_format);
  out.Append("\n\n", header_format);
  out.Append(parts.body_text, rtf::CharFormat{});
}

}  // namespace

rtf::Document ConvertMessageToDocument(std::span<const std::uint8_t> msg_bytes) {
  return ConvertMessage(Message::Load(msg_bytes));
}

rtf::Document ConvertMessage(const Message& message) {
  const ConvertedMessage parts = ConvertStoredParts(TakeStoredParts(message));
  rtf::Document doc;
  ComposeDocument(parts, doc);
  return doc;
}

std::string ConvertMessageToRtf(std::span<const std::uint8_t> msg_bytes) {
  return rtf::WriteRtf(ConvertMessageToDocument(msg_bytes));
}

ConvertedMessage PrepareConversion(const Message& message) {
  return ConvertStoredParts(TakeStoredParts(message));
}

void WriteConversion(const ConvertedMessage& converted,
                     const std::function<void(std::string_view)>& write) {
  // The formats in the order the document uses them: the header's first, then the body's.
  const std::array<rtf::CharFormat, 2> formats = {HeaderFormat(), rtf::CharFormat{}};
  rtf::RtfStreamWriter writer(formats, write);
  ComposeDocument(converted, writer);
  writer.Finish();
}

}  // namespace qm
