// Tests of the fixture compressor: published example, round trips through an independent
// decoder, header fields and the MELA form.
#include "msgwriter/RtfCompressor.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::testing {
namespace {

// The same 207 bytes as the compressor's dictionary, kept here so the decoder shares no code with
// the coder it checks.
constexpr std::string_view kDictionary =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern "
    "\\fscript "
    "\\fdecor MS Sans SerifSymbolArialTimes New "
    "RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par "
    "\\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";

// Reads a little-endian 32-bit value without bounds checks; callers pass streams with at least a
// 16-byte header.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// A deliberately simple decoder, independent of the converter's, so the two check each other.
std::string Decode(const std::vector<std::uint8_t>& stored) {
  // The ring is prefilled with the dictionary, and writing starts right after it at 207. Data
  // starts after the 16-byte header. A reference whose offset equals the write position is the end
  // marker. A truncated reference also ends decoding, returning what was produced so far.
  std::string ring(4096, '\0');
  ring.replace(0, kDictionary.size(), kDictionary);
  std::size_t write = kDictionary.size();
  std::string out;
  std::size_t i = 16;
  while (i < stored.size()) {
    const std::uint8_t control = stored[i++];
    for (int bit = 0; bit < 8 && i < stored.size(); ++bit) {
      if (control & (1 << bit)) {
        if (i + 1 >= stored.size()) return out;
        const unsigned word = (stored[i] << 8) | stored[i + 1];
        i += 2;
        std::size_t offset = word >> 4;
        const std::size_t length = (word & 0xF) + 2;
        if (offset == write) return out;
        // Copying one byte at a time lets a reference overlap its own output: offset one behind
        // write with length 17 repeats one byte 17 times.
        for (std::size_t k = 0; k < length; ++k) {
          const char c = ring[offset];
          offset = (offset + 1) % 4096;
          ring[write] = c;
          write = (write + 1) % 4096;
          out.push_back(c);
        }
      } else {
        const char c = static_cast<char>(stored[i++]);
        ring[write] = c;
        write = (write + 1) % 4096;
        out.push_back(c);
      }
    }
  }
  return out;
}

const std::string kExample = "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n";
const std::vector<std::uint8_t> kPublishedExample = {
    0x2d, 0x00, 0x00, 0x00, 0x2b, 0x00, 0x00, 0x00, 0x4c, 0x5a, 0x46, 0x75, 0xf1,
    0xc5, 0xc7, 0xa7, 0x03, 0x00, 0x0a, 0x00, 0x72, 0x63, 0x70, 0x67, 0x31, 0x32,
    0x35, 0x42, 0x32, 0x0a, 0xf3, 0x20, 0x68, 0x65, 0x6c, 0x09, 0x00, 0x20, 0x62,
    0x77, 0x05, 0xb0, 0x6c, 0x64, 0x7d, 0x0a, 0x80, 0x0f, 0xa0};

TEST(RtfCompressor, PublishedExampleDecodesAndMatchesOurSizeAndCrc) {
  ASSERT_EQ(Decode(kPublishedExample), kExample);
  EXPECT_EQ(CompressedRtfCrc(std::span(kPublishedExample).subspan(16)), 0xA7C7C5F1u);

  const std::vector<std::uint8_t> ours = CompressRtf(kExample);
  EXPECT_EQ(Decode(ours), kExample);
  // A longest-match coder finds the same number of references as the published coder.
  EXPECT_EQ(ours.size(), kPublishedExample.size());
  // COMPSIZE counts everything after its own four bytes.
  EXPECT_EQ(U32(ours, 0), ours.size() - 4);
  EXPECT_EQ(U32(ours, 4), kExample.size());
  EXPECT_EQ(U32(ours, 8), 0x75465A4Cu);
  EXPECT_EQ(U32(ours, 12), CompressedRtfCrc(std::span(ours).subspan(16)));
}

// The empty input yields only the end reference, and all_bytes makes sure bytes 0 and 0xFF pass as
// literals. The 9000 pseudo-random letters drawn from seven values exceed the ring, so the search
// must drop candidates that have aged out. The 5000 x's with the 207-byte dictionary also wrap the
// ring.
TEST(RtfCompressor, RoundTripsAwkwardInputs) {
  std::string all_bytes;
  for (int i = 0; i < 256; ++i)
    all_bytes.push_back(static_cast<char>(i));
  std::string pseudo_random;
  std::uint32_t x = 12345;
  for (int i = 0; i < 9000; ++i) {
    x = x * 1103515245u + 12345u;
    pseudo_random.push_back(static_cast<char>('a' + (x >> 16) % 7));
  }
  std::string paragraphs;
  for (int i = 0; i < 400; ++i)
    paragraphs += "\\par Line " + std::to_string(i) + " of the quarterly report.\r\n";
  const std::vector<std::string> cases = {
      "",
      "a",
      std::string(5000, 'x'),  // overlapping references across the ring's wrap
      all_bytes + all_bytes,
      pseudo_random,
      "{\\rtf1" + paragraphs + "}",
  };
  for (const std::string& input : cases) {
    const std::vector<std::uint8_t> stored = CompressRtf(input);
    EXPECT_EQ(Decode(stored), input) << "input size " << input.size();
    EXPECT_EQ(U32(stored, 4), input.size());
    EXPECT_EQ(U32(stored, 12), CompressedRtfCrc(std::span(stored).subspan(16)));
  }
  // References of 17 bytes cover 5000 x's in about 295 tokens of two bytes each, plus control
  // bytes and the header: roughly 650 bytes.
  EXPECT_LT(CompressRtf(std::string(5000, 'x')).size(), 1000u);
}

// The MELA form stores the text after the header unchanged, and the delta of 12 shows up only in
// RAWSIZE.
TEST(RtfCompressor, MelaStoresTheTextUnchanged) {
  const std::vector<std::uint8_t> stored = MakeMelaRtf(kExample, 12);
  EXPECT_EQ(U32(stored, 0), stored.size() - 4);
  EXPECT_EQ(U32(stored, 4), kExample.size() + 12);
  EXPECT_EQ(U32(stored, 8), 0x414C454Du);
  EXPECT_EQ(U32(stored, 12), 0u);
  EXPECT_EQ(std::string(stored.begin() + 16, stored.end()), kExample);
}

}  // namespace
}  // namespace qm::testing
