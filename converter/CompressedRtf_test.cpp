// Compressed RTF: the published example, round trips through our fixture compressor, the
// MELA size mend and every failure of a damaged body.
#include "converter/CompressedRtf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/ConvertError.h"
#include "converter/FormatConstants.h"
#include "msgwriter/RtfCompressor.h"

namespace qm {
namespace {

// Turns each pair of hex digits into one byte, so "2d00" gives {0x2d, 0x00}; a lone digit at the
// end is ignored, because the loop needs both i and i + 1 inside the string.
std::vector<std::uint8_t> Bytes(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// Writes v little-endian at off: 0x12345678 at offset 8 puts 78 56 34 12 into bytes 8 to 11.
// operator[] does no bounds check, so off + 4 must not pass the vector's end.
void PutU32(std::vector<std::uint8_t>& b, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[off + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Recomputes the CRC over everything after the 16-byte header and stores it at offset 12. A test
// can then change the payload or a header field and still get past the CRC check. As these tests
// use the header, offset 0 is the compressed size, 4 the raw size, 8 the magic number and 12 the
// CRC.
void FixCrc(std::vector<std::uint8_t>& b) {
  PutU32(b, 12, RtfCrc32(std::span(b).subspan(16)));
}

// Returns the ConvertError's text, or a sentinel when nothing was thrown, so a case that wrongly
// succeeds shows up readably in the comparison. Any other exception escapes and fails the test.
std::string FailureOf(const std::vector<std::uint8_t>& stored) {
  try {
    DecompressRtf(stored);
  } catch (const ConvertError& e) {
    return e.what();
  }
  return "(no failure)";
}

// A fixed stored body with a known expected text checks the decoder against bytes that did not
// come from the fixture compressor.
TEST(CompressedRtf, DecompressesThePublishedExample) {
  const auto stored = Bytes(
      "2d0000002b0000004c5a4675f1c5c7a703000a00726370673132354232"
      "0af32068656c090020627705b06c647d0a800fa0");
  EXPECT_EQ(DecompressRtf(stored), "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n");
}

// For empty input the result is the initial value 0, because no byte ever updates it.
TEST(CompressedRtf, Crc32MatchesTheFormatsVariant) {
  const std::string check = "123456789";
  EXPECT_EQ(RtfCrc32(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())),
            0x2DFD2D88u);
  EXPECT_EQ(RtfCrc32({}), 0u);
}

// The inputs cover the empty body; a short one; seven distinct lines repeated 2000 times, which
// calls for many back-references; 70000 varied bytes with few matches; 5000 equal bytes, where a
// reference overlaps its own output; and the initial dictionary's own text. The streamed size
// tells which input failed.
TEST(CompressedRtf, RoundTripsThroughTheFixtureCompressor) {
  std::string long_repeats;
  for (int i = 0; i < 2000; ++i)
    long_repeats += "{\\rtf1 line " + std::to_string(i % 7) + "\\par}";
  std::string varied;
  for (int i = 0; i < 70000; ++i)
    varied += static_cast<char>((i * 7919 + i / 13) % 251);
  std::string overlapping(5000, 'a');
  for (const std::string& rtf : {std::string(), std::string("{\\rtf1 x}"), long_repeats, varied,
                                 overlapping, std::string(lzfu::kInitialDictionary)}) {
    EXPECT_EQ(DecompressRtf(testing::CompressRtf(rtf)), rtf) << rtf.size();
  }
}

// The expected results show that the second argument sets the declared size relative to the text's
// length. At +12 and 0 the whole stored text comes back, while at -5 only the declared size is
// returned.
TEST(CompressedRtf, MelaTakesTheStoredBytesWhenMoreAreDeclared) {
  const std::string rtf = "{\\rtf1\\ansi plain}";
  EXPECT_EQ(DecompressRtf(testing::MakeMelaRtf(rtf, 12)), rtf);
  EXPECT_EQ(DecompressRtf(testing::MakeMelaRtf(rtf, 0)), rtf);
  EXPECT_EQ(DecompressRtf(testing::MakeMelaRtf(rtf, -5)), rtf.substr(0, rtf.size() - 5));
}

TEST(CompressedRtf, DamagedBodiesFailWithTheirTexts) {
  const auto good = testing::CompressRtf("{\\rtf1\\ansi some body text, some body text}");

  auto short_body = good;
  short_body.resize(15);
  auto wrong_comp_size = good;
  // The compressed-size field counts the whole body minus 4 bytes (see the seeded test below), so
  // writing the full size declares 4 bytes that are not there.
  PutU32(wrong_comp_size, 0, static_cast<std::uint32_t>(good.size()));
  // The header still declares the old size.
  const std::vector<std::uint8_t> truncated(good.begin(), good.end() - 1);
  auto bad_crc = good;
  // Flipping one bit of the last byte leaves both sizes consistent, so only the CRC check can
  // catch it.
  bad_crc.at(bad_crc.size() - 1) ^= 0x01;
  auto unknown = good;
  PutU32(unknown, 8, 0x12345678);
  auto huge_raw = good;
  // The declared raw size is far beyond what the payload could expand to. The error text shows it
  // is rejected as such.
  PutU32(huge_raw, 4, 0xFFFFFFF0u);

  const struct {
    const char* name;
    std::vector<std::uint8_t> stored;
    std::string text;
  } cases[] = {
      {"shorter than the header", short_body, kInvalidRtfHeaderText},
      {"empty", {}, kInvalidRtfHeaderText},
      {"compressed size off", wrong_comp_size, kRtfSizeMismatchText},
      {"truncated", truncated, kRtfSizeMismatchText},
      {"crc", bad_crc, kRtfCrcFailedText},
      {"unknown type", unknown, "Unknown compression type (magic number 0x12345678)"},
      {"raw size beyond any expansion", huge_raw,
       "compressed-RTF raw size is larger than the data can hold"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FailureOf(c.stored), c.text) << c.name;
}

TEST(CompressedRtf, CorruptDataWithAValidCrcStaysInBounds) {
  // Hostile data that passes the CRC: every reference and flag pattern must stay in bounds.
  for (std::uint32_t seed = 1; seed < 300; ++seed) {
    // A body of 16 to 112 bytes: the header is zeroed, then a linear congruential sequence fills
    // the payload, which differs with each seed.
    std::vector<std::uint8_t> stored(16 + seed % 97, 0);
    std::uint32_t x = seed;
    for (std::size_t i = 16; i < stored.size(); ++i) {
      x = x * 1103515245u + 12345u;
      stored[i] = static_cast<std::uint8_t>(x >> 16);
    }
    // Consistent sizes, a valid magic number and a fixed-up CRC carry every seed past all header
    // checks into the decoder proper.
    PutU32(stored, 0, static_cast<std::uint32_t>(stored.size() - 4));
    // The raw size lies between 0 and 17 times the payload length. This keeps it inside the bound
    // whose violation the damaged-body test shows being rejected.
    const std::uint32_t raw = (x >> 8) % static_cast<std::uint32_t>(17 * (stored.size() - 16) + 1);
    PutU32(stored, 4, raw);
    PutU32(stored, 8, lzfu::kMagicCompressed);
    FixCrc(stored);
    // No ConvertError is caught here, so each seed must decode without throwing, whatever
    // references its bytes encode.
    const std::string out = DecompressRtf(stored);
    EXPECT_LE(out.size(), raw);
  }
}

TEST(CompressedRtf, EndsAtTheDeclaredSizeOrTheEndMarker) {
  auto stored = testing::CompressRtf("{\\rtf1 abcdefghij}");
  auto shorter = stored;
  // A raw size of 6 stops the output after the six characters "{\rtf1", before the data runs out.
  PutU32(shorter, 4, 6);  // asks for less than the data holds
  EXPECT_EQ(DecompressRtf(shorter), "{\\rtf1");
  auto longer = stored;
  PutU32(longer, 4, 100);  // the end marker comes first
  EXPECT_EQ(DecompressRtf(longer), "{\\rtf1 abcdefghij}");
}

}  // namespace
}  // namespace qm
