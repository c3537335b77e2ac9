// Compressed RTF bodies: LZFu decompression into a buffer sized once, and MELA.
#include "converter/CompressedRtf.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "converter/ConvertError.h"
#include "converter/FormatConstants.h"

namespace qm {
namespace {

std::uint32_t ReadU32(std::span<const std::uint8_t> b, std::size_t off) {
  return static_cast<std::uint32_t>(b[off]) | (static_cast<std::uint32_t>(b[off + 1]) << 8) |
         (static_cast<std::uint32_t>(b[off + 2]) << 16) |
         (static_cast<std::uint32_t>(b[off + 3]) << 24);
}

// Slice-by-4 tables of the reflected CRC-32 polynomial.
struct CrcTables {
  std::array<std::array<std::uint32_t, 256>, 4> t{};
  constexpr CrcTables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k)
        c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i)
      for (std::size_t s = 1; s < 4; ++s)
        t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  }
};
constexpr CrcTables kCrc;

std::string HexMagic(std::uint32_t v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s = "0x";
  for (int shift = 28; shift >= 0; shift -= 4)
    s += kDigits[(v >> shift) & 0xF];
  return s;
}

// Bytes in front of the output in the work buffer: one window, laid out so that a ring offset
// o at output position p is found at p - ((p - o) mod 4096) with no wrap-around handling.
constexpr std::size_t kWindow = lzfu::kWindowSize;
constexpr std::size_t kDictLength = lzfu::kInitialDictionary.size();
constexpr std::size_t kOutputStart = kWindow + kDictLength;
// Room to copy whole 8-token groups (17 bytes a token at most) without checking each one.
constexpr std::size_t kSlack = 8 * 18;

std::string DecompressLzfu(std::span<const std::uint8_t> data, std::size_t raw_size,
                           std::size_t spare) {
  std::string buffer(kOutputStart + raw_size + std::max(kSlack, spare), '\0');
  auto* const buf = reinterpret_cast<std::uint8_t*>(buffer.data());
  std::memcpy(buf + kWindow, lzfu::kInitialDictionary.data(), kDictLength);

  const std::uint8_t* in = data.data();
  const std::uint8_t* const in_end = in + data.size();
  std::size_t out = kOutputStart;
  const std::size_t out_end = kOutputStart + raw_size;
  bool done = false;

  // Fast path: a whole control group fits in both input and output, so only the end marker
  // and overlap need attention inside it.
  while (!done && in_end - in >= 17 && out + 8 * 17 <= out_end) {
    unsigned flags = *in++;
    for (int bit = 0; bit < 8; ++bit, flags >>= 1) {
      if ((flags & 1u) == 0) {
        buf[out++] = *in++;
        continue;
      }
      const unsigned ref = (static_cast<unsigned>(in[0]) << 8) | in[1];
      in += 2;
      const std::size_t dist = (out - (ref >> 4)) & (kWindow - 1);
      if (dist == 0) {
        done = true;
        break;
      }
      const std::size_t len = (ref & 0xFu) + 2;
      const std::uint8_t* src = buf + out - dist;
      if (dist >= 17) {
        std::memcpy(buf + out, src, 17);  // fixed-size copy; the spare bytes are overwritten later
      } else {
        for (std::size_t k = 0; k < len; ++k)
          buf[out + k] = src[k];
      }
      out += len;
    }
  }
  // Careful path for the tail.
  while (!done && in < in_end && out < out_end) {
    unsigned flags = *in++;
    for (int bit = 0; bit < 8 && in < in_end && out < out_end; ++bit, flags >>= 1) {
      if ((flags & 1u) == 0) {
        buf[out++] = *in++;
        continue;
      }
      if (in_end - in < 2) {
        in = in_end;
        break;
      }
      const unsigned ref = (static_cast<unsigned>(in[0]) << 8) | in[1];
      in += 2;
      const std::size_t dist = (out - (ref >> 4)) & (kWindow - 1);
      if (dist == 0) {
        done = true;
        break;
      }
      const std::size_t len = std::min<std::size_t>((ref & 0xFu) + 2, out_end - out);
      const std::uint8_t* src = buf + out - dist;
      for (std::size_t k = 0; k < len; ++k)
        buf[out + k] = src[k];
      out += len;
    }
  }
  // A body that ends early keeps what it produced; the CRC already vouched for the input.
  buffer.resize(std::min(out, out_end));
  buffer.erase(0, kOutputStart);
  return buffer;
}

}  // namespace

std::uint32_t RtfCrc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  const auto& t = kCrc.t;
  std::size_t i = 0;
  for (; i + 4 <= bytes.size(); i += 4) {
    crc ^= static_cast<std::uint32_t>(bytes[i]) | (static_cast<std::uint32_t>(bytes[i + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[i + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[i + 3]) << 24);
    crc = t[3][crc & 0xFF] ^ t[2][(crc >> 8) & 0xFF] ^ t[1][(crc >> 16) & 0xFF] ^ t[0][crc >> 24];
  }
  for (; i < bytes.size(); ++i)
    crc = t[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

std::string DecompressRtf(std::span<const std::uint8_t> stored, std::size_t spare) {
  if (stored.size() < lzfu::kHeaderSize) throw ConvertError(kInvalidRtfHeaderText);
  const std::uint32_t comp_size = ReadU32(stored, 0);
  const std::uint32_t raw_size = ReadU32(stored, 4);
  const std::uint32_t magic = ReadU32(stored, 8);
  const std::uint32_t crc = ReadU32(stored, 12);
  if (comp_size != stored.size() - 4) throw ConvertError(kRtfSizeMismatchText);
  const auto data = stored.subspan(lzfu::kHeaderSize);

  if (magic == lzfu::kMagicUncompressed) {
    // Writers in the wild declare more than they store; the stored bytes are the body.
    const std::size_t n = std::min<std::size_t>(raw_size, data.size());
    std::string body;
    body.reserve(n + spare);
    body.assign(reinterpret_cast<const char*>(data.data()), n);
    return body;
  }
  if (magic != lzfu::kMagicCompressed)
    throw ConvertError(std::string(kUnknownCompressionPrefix) + HexMagic(magic) +
                       kUnknownCompressionSuffix);
  if (RtfCrc32(data) != crc) throw ConvertError(kRtfCrcFailedText);
  if (raw_size > lzfu::kMaxExpansion * data.size() + lzfu::kInitialDictionary.size())
    throw ConvertError("compressed-RTF raw size is larger than the data can hold");
  return DecompressLzfu(data, raw_size, spare);
}

}  // namespace qm
