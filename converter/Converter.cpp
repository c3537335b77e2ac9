// The message-to-RTF conversion, done in memory, and the MSG2RTF command line with its atomic
// output file.
#include "converter/Converter.h"

#include <cstdio>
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
      path = dir / ("." + output.filename().string() + suffix);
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

}  // namespace

rtf::Document ConvertMessageToDocument(std::span<const std::uint8_t> msg_bytes) {
  const Message message = Message::Load(msg_bytes);

  const PropertyValue body = message.Get(msg::kPidRtfCompressed);
  std::string body_rtf;
  if (body.kind == PropertyValue::Kind::kBinary && !body.bytes.empty()) {
    body_rtf = DecompressRtf(body.bytes);
  } else if (body.kind == PropertyValue::Kind::kText && !body.text.empty()) {
    body_rtf = DecompressRtf(std::span(reinterpret_cast<const std::uint8_t*>(body.text.data()),
                                       body.text.size()));
  }
  if (body_rtf.empty()) throw ConvertError("The message has no RTF body");
  body_rtf += "\r\n";
  const std::string body_text = rtf::RtfToText(body_rtf);

  const PropertyValue headers = message.Get(msg::kPidTransportHeaders);
  std::string header_text;
  if (headers.kind == PropertyValue::Kind::kText) {
    header_text = headers.text;
  } else if (headers.kind == PropertyValue::Kind::kBinary) {
    header_text.assign(headers.bytes.begin(), headers.bytes.end());
  }
  if (header_text.empty()) throw ConvertError("The message has no transport headers");
  const HeaderValues v = ExtractHeaderValues(header_text);

  rtf::CharFormat header_format;
  header_format.font = std::string(kHeaderFont);
  header_format.half_points = kHeaderHalfPoints;
  rtf::Document doc;
  doc.Append("From: " + v.from + "\nTo: " + v.to + "\nSubject: " + v.subject + "\nDate: " + v.date_sent,
             header_format);
  doc.Append("\n\n", header_format);
  doc.Append(body_text, rtf::CharFormat{});
  return doc;
}

std::string ConvertMessageToRtf(std::span<const std::uint8_t> msg_bytes) {
  return rtf::WriteRtf(ConvertMessageToDocument(msg_bytes));
}

void ConvertFile(const std::filesystem::path& msg_path, const std::filesystem::path& output_path) {
  const std::vector<std::uint8_t> bytes = ReadWholeFile(msg_path);
  const std::string rtf = ConvertMessageToRtf(bytes);

  TempFile temp(output_path);
  const bool written = std::fwrite(rtf.data(), 1, rtf.size(), temp.file) == rtf.size();
  const bool closed = std::fclose(temp.file) == 0;
  temp.file = nullptr;
  if (!written || !closed) throw ConvertError("Cannot write the output file");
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
