// The message-to-RTF conversion, done in memory, and the MSG2RTF command line with its atomic
// output file.
#include "converter/Converter.h"

#include <array>
#include <exception>
#include <iostream>
#include <new>

#include "converter/CompressedRtf.h"
#include "converter/ConvertError.h"
#include "converter/FileIo.h"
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
  // A failure reading the headers is reported where the order of checks puts it: after the body's.
  std::exception_ptr headers_failure;
};

StoredParts TakeStoredParts(const Message& message) {
  StoredParts parts;
  parts.body = message.Get(msg::kPidRtfCompressed);
  try {
    parts.headers = message.Get(msg::kPidTransportHeaders);
  } catch (const ConvertError&) {
    parts.headers_failure = std::current_exception();
  }
  return parts;
}

struct ConvertedParts {
  HeaderValues header;
  std::string body_text;
};

// Each large buffer is released as soon as the next stage has read it, so that no more than two
// of them (stored body, RTF, text) are held at once.
ConvertedParts ConvertStoredParts(StoredParts parts) {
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
  ConvertedParts out;
  out.body_text = rtf::RtfToText(body_rtf);
  body_rtf = std::string();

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
void ComposeDocument(const ConvertedParts& parts, Output& out) {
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
  const ConvertedParts parts = ConvertStoredParts(TakeStoredParts(message));
  rtf::Document doc;
  ComposeDocument(parts, doc);
  return doc;
}

std::string ConvertMessageToRtf(std::span<const std::uint8_t> msg_bytes) {
  return rtf::WriteRtf(ConvertMessageToDocument(msg_bytes));
}

void ConvertFile(const std::filesystem::path& msg_path, const std::filesystem::path& output_path) {
  try {
    StoredParts stored;
    {
      // Only the header, the tables, the directory and the two streams needed are read; the
      // file is closed with the message here.
      const auto file = MessageFile::Open(msg_path);
      if (file->IsSameFile(output_path))
        throw ConvertError("The output file \"" + output_path.string() +
                           "\" is the message file itself");
      const Message message = Message::Load(file);
      stored = TakeStoredParts(message);
    }
    const ConvertedParts parts = ConvertStoredParts(std::move(stored));

    OutputFile output(output_path);
    // The formats in the order the document uses them: the header's first, then the body's.
    const std::array<rtf::CharFormat, 2> formats = {HeaderFormat(), rtf::CharFormat{}};
    rtf::RtfStreamWriter writer(formats,
                                [&output](std::string_view piece) { output.Write(piece); });
    ComposeDocument(parts, writer);
    writer.Finish();
    output.Commit();
  } catch (const std::bad_alloc&) {
    // Only a damaged file declares more than memory holds: real messages are far smaller.
    throw ConvertError(kNeedsTooMuchMemoryText);
  }
}

int Msg2RtfMain(int argc, char** argv) {
  if (argc < 3) {
    std::cout << kUsageText << '\n' << std::flush;
    return 1;
  }
  try {
    ConvertFile(std::filesystem::path(argv[1]), std::filesystem::path(argv[2]));
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
  } catch (...) {
    std::cerr << "Unknown failure\n";
  }
  return 2;
}

}  // namespace qm
