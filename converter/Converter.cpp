// The message-to-RTF conversion, done in memory, and the MSG2RTF command line with its atomic
// output file.
#include "converter/Converter.h"

#include <array>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <random>

#include "converter/CompressedRtf.h"
#include "converter/ConvertError.h"
#include "converter/FormatConstants.h"
#include "converter/Message.h"
#include "converter/RtfReader.h"
#include "converter/RtfWriter.h"
#include "converter/TransportHeaders.h"

namespace qm {
namespace {

// Message files are far smaller; anything larger is refused before it is read.
constexpr std::uintmax_t kMaxMessageFileSize = std::uintmax_t{2} << 30;

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) throw ConvertError("Cannot read the message file: " + ec.message());
  if (size > kMaxMessageFileSize) throw ConvertError("The message file is too large");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ConvertError("Cannot open the message file");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<std::size_t>(in.gcount()) != bytes.size() || in.bad())
    throw ConvertError("Cannot read the message file");
  return bytes;
}

// A temporary file beside the output, created exclusively so that nothing else is clobbered.
struct TempFile {
  std::filesystem::path path;
  std::FILE* file = nullptr;
  bool keep = false;

  explicit TempFile(const std::filesystem::path& output) {
    std::random_device rd;
    const std::filesystem::path dir = output.has_parent_path() ? output.parent_path() : ".";
    for (int attempt = 0; attempt < 16 && file == nullptr; ++attempt) {
      char suffix[24];
      std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(rd()));
      std::string name = ".";
      name += output.filename().string();
      name += suffix;
      path = dir / name;
      file = std::fopen(path.string().c_str(), "wbx");
    }
    if (file == nullptr) throw ConvertError("Cannot create the output file");
  }
  ~TempFile() {
    if (file != nullptr) std::fclose(file);
    if (!keep) {
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
};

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
  StoredParts stored;
  {
    // The message takes the file's bytes over (one copy in memory) and goes with them here.
    const Message message = Message::Load(ReadWholeFile(msg_path));
    stored = TakeStoredParts(message);
  }
  const ConvertedParts parts = ConvertStoredParts(std::move(stored));

  TempFile temp(output_path);
  // The formats in the order the document uses them: the header's first, then the body's.
  const std::array<rtf::CharFormat, 2> formats = {HeaderFormat(), rtf::CharFormat{}};
  rtf::RtfStreamWriter writer(formats, [&temp](std::string_view piece) {
    if (std::fwrite(piece.data(), 1, piece.size(), temp.file) != piece.size())
      throw ConvertError("Cannot write the output file");
  });
  ComposeDocument(parts, writer);
  writer.Finish();
  const bool closed = std::fclose(temp.file) == 0;
  temp.file = nullptr;
  if (!closed) throw ConvertError("Cannot write the output file");
  std::error_code ec;
  std::filesystem::rename(temp.path, output_path, ec);
  if (ec) throw ConvertError("Cannot write the output file: " + ec.message());
  temp.keep = true;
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
