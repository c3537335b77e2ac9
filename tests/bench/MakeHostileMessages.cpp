// Writes the messages that attack their printout (the header attacks, the paper, the floods)
// and the large ones that must stay within memory: 4 MB log mails, a picture of 20000 x 20000
// pixels, an RTF body that expands many times over, and RTF tables nested deep.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/HostileBodies.h"
#include "testing/MessageFile.h"

namespace {

// A deflate stream of `count` zero bytes: one literal, then copies of 258 bytes at distance 1
// (fixed Huffman codes), and a last shorter copy.
class BitWriter {
 public:
  void Bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i)
      Bit((value >> i) & 1u);
  }
  // Huffman codes go most significant bit first.
  void Code(std::uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i)
      Bit((code >> i) & 1u);
  }
  std::vector<std::uint8_t> Done() {
    if (used_ > 0) bytes_.push_back(current_);
    return bytes_;
  }

 private:
  void Bit(std::uint32_t bit) {
    current_ |= static_cast<std::uint8_t>(bit << used_);
    if (++used_ == 8) {
      bytes_.push_back(current_);
      current_ = 0;
      used_ = 0;
    }
  }
  std::vector<std::uint8_t> bytes_;
  std::uint8_t current_ = 0;
  int used_ = 0;
};

std::vector<std::uint8_t> DeflatedZeros(std::uint64_t count) {
  BitWriter out;
  out.Bits(1, 1);     // the last block
  out.Bits(1, 2);     // fixed codes
  out.Code(0x30, 8);  // literal 0
  std::uint64_t left = count - 1;
  while (left >= 258 + 3 || left == 258) {
    out.Code(0xC5, 8);  // length code 285: 258
    out.Code(0, 5);     // distance 1
    left -= 258;
  }
  while (left > 0) {  // the rest one literal at a time
    out.Code(0x30, 8);
    --left;
  }
  out.Code(0, 7);  // end of block (256)
  return out.Done();
}

std::uint32_t Crc32(const std::vector<std::uint8_t>& bytes, std::size_t from = 0) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = from; i < bytes.size(); ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Chunk(std::vector<std::uint8_t>& png, const char* type,
           const std::vector<std::uint8_t>& data) {
  Put32(png, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  Put32(png, Crc32(body));
}

// A black one-bit PNG of `side` x `side` pixels that decodes in full.
std::vector<std::uint8_t> BlackSquarePng(std::uint32_t side) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  Put32(header, side);
  Put32(header, side);
  header.insert(header.end(), {1, 0, 0, 0, 0});  // one bit, grey, no interlace
  Chunk(png, "IHDR", header);
  const std::uint64_t raw = static_cast<std::uint64_t>(side) * (1 + (side + 7) / 8);
  std::vector<std::uint8_t> zlib = {0x78, 0x01};
  const std::vector<std::uint8_t> deflated = DeflatedZeros(raw);
  zlib.insert(zlib.end(), deflated.begin(), deflated.end());
  Put32(zlib, static_cast<std::uint32_t>(((raw % 65521) << 16) | 1));  // Adler-32 of zeros
  Chunk(png, "IDAT", zlib);
  Chunk(png, "IEND", {});
  return png;
}

std::string LogLines(std::size_t bytes, bool html) {
  std::string text;
  text.reserve(bytes + 256);
  for (int line = 1; text.size() < bytes; ++line) {
    const std::string entry = "2026-12-13 10:" + std::to_string(line % 60) + ":" +
                              std::to_string(line % 60) + " INFO worker-" +
                              std::to_string(line % 7) + " request " + std::to_string(line) +
                              " served in " + std::to_string(line % 997) + " ms";
    text += html ? "<div>" + entry + "</div>\n" : entry + "\r\n";
  }
  return text;
}

// Log lines whose words are long: ISO times and request ids, as many services write them.
std::string LongWordLines(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 256);
  char line[160];
  for (int n = 1; text.size() < bytes; ++n) {
    std::snprintf(line, sizeof line,
                  "2026-12-13T10:%02d:%02d.%03dZ INFO request=%08x-%04x-%04x-%012d served\r\n",
                  n / 60 % 60, n % 60, n % 1000, static_cast<unsigned>(n) * 2654435761u, n % 65536,
                  (n * 7) % 65536, n);
    text += line;
  }
  return text;
}

qm::testing::MessageBuilder Message(const std::string& subject) {
  qm::testing::MessageBuilder message;
  message.SetSender(qm::testing::kTrueSender, qm::testing::kTrueAddress)
      .SetSubmitTime(1638817500)
      .SetDisplayTo("Bo Chen")
      .SetSubject(subject);
  return message;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: quillmere_hostile_messages <output folder>\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path dir(argv[1]);
  fs::create_directories(dir);
  for (const qm::testing::HostileBody& body : qm::testing::HostileBodies())
    qm::testing::WriteMessageFile(qm::testing::HostileMessage(body),
                                  (dir / (body.name + ".msg")).string());

  qm::testing::WriteMessageFile(Message("log 4 MB plain").SetBody(LogLines(4u << 20, false)),
                                (dir / "log 4 MB plain.msg").string());
  qm::testing::WriteMessageFile(
      Message("log 4 MB plain of long words").SetBody(LongWordLines(4u << 20)),
      (dir / "log 4 MB plain of long words.msg").string());
  qm::testing::WriteMessageFile(Message("log 4 MB html")
                                    .SetBody("see the HTML")
                                    .SetHtml("<html><body style=\"font:9pt monospace\">" +
                                             LogLines(4u << 20, true) + "</body></html>"),
                                (dir / "log 4 MB html.msg").string());
  // As tools that mail their logs write them: one preformatted block.
  qm::testing::WriteMessageFile(
      Message("log 4 MB html in one pre")
          .SetBody("see the HTML")
          .SetHtml("<html><body><pre>" + LogLines(4u << 20, false) + "</pre></body></html>"),
      (dir / "log 4 MB html in one pre.msg").string());
  // As Word writes its mail: text that may break anywhere, which takes more memory to lay out.
  qm::testing::WriteMessageFile(
      Message("log 4 MB html that wraps anywhere")
          .SetBody("see the HTML")
          .SetHtml("<html><body style=\"word-wrap:break-word;font:9pt monospace\">" +
                   LogLines(4u << 20, true) + "</body></html>"),
      (dir / "log 4 MB html that wraps anywhere.msg").string());

  auto picture = Message("picture 20000 x 20000");
  picture.SetBody("picture").SetHtml("<p>A picture:</p><img src=\"cid:huge@x\">");
  picture.AddAttachment("huge.png", BlackSquarePng(20000))
      .SetContentId("huge@x")
      .SetMimeType("image/png")
      .SetHidden(true);
  qm::testing::WriteMessageFile(picture, (dir / "picture 20000 x 20000.msg").string());

  // Paragraphs that each carry a long run of formatting: a few bytes of compressed RTF, much
  // HTML.
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}";
  const std::string paragraph =
      "\\pard\\plain\\li720\\ri720\\sb120\\sa120\\qj\\f0\\fs20\\b\\i\\ul\\strike x\\par\n";
  while (rtf.size() < (48u << 20))
    rtf += paragraph;
  rtf += "}";
  qm::testing::WriteMessageFile(Message("rtf that expands").SetRtfBody(rtf),
                                (dir / "rtf that expands.msg").string());

  std::string nested = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}";
  for (int depth = 1; depth <= 32; ++depth)
    nested += "\\pard\\intbl\\itap" + std::to_string(depth) + " depth " + std::to_string(depth);
  for (int depth = 32; depth >= 1; --depth) {
    nested += "\\itap" + std::to_string(depth) + "\\cellx" + std::to_string(9000 - depth * 200) +
              (depth > 1 ? "\\nestcell{\\*\\nesttableprops\\nestrow}" : "\\cell\\row");
  }
  nested += "\\pard after the tables\\par}";
  qm::testing::WriteMessageFile(Message("rtf tables nested 32 deep").SetRtfBody(nested),
                                (dir / "rtf tables nested 32 deep.msg").string());
  return 0;
}
