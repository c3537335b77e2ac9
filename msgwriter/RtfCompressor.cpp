// Compressed-RTF bodies for test fixtures: LZFu compression with a longest-match search, and
// the uncompressed MELA form.
#include "msgwriter/RtfCompressor.h"

#include <algorithm>
#include <array>
#include <string>

namespace qm::testing {
namespace {

// The preset text that coder and decoder both place at the start of the ring before any input. It
// must match the decoder byte for byte, and the static_assert pins its 207-byte length.
constexpr std::string_view kInitialDictionary =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern "
    "\\fscript "
    "\\fdecor MS Sans SerifSymbolArialTimes New "
    "RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par "
    "\\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
static_assert(kInitialDictionary.size() == 207);

// A 12-bit offset addresses 4096 ring slots. A 4-bit length field plus 2 gives matches of 2 to 17
// bytes.
constexpr std::size_t kRing = 4096;
constexpr std::size_t kMaxMatch = 17;
constexpr std::uint32_t kLzfu = 0x75465A4C;
constexpr std::uint32_t kMela = 0x414C454D;

// Builds the reflected CRC-32 table for polynomial 0xEDB88320 at compile time, one entry per byte
// value.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// Writes little-endian into bytes that must already exist; it never grows the vector.
void PutU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

// Starts from 0 and applies no final inversion, so empty data gives 0.
std::uint32_t CompressedRtfCrc(std::span<const std::uint8_t> data) {
  std::uint32_t crc = 0;
  for (std::uint8_t b : data)
    crc = kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc;
}

std::vector<std::uint8_t> CompressRtf(std::string_view rtf) {
  // The coder works on the dictionary followed by the input; a position's ring slot is its
  // index modulo the ring size, exactly as the decoder fills its ring.
  std::string buf(kInitialDictionary);
  buf.append(rtf);
  const std::size_t n = buf.size();
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // head maps each two-byte key to its most recent position. prev links a position to the previous
  // one with the same key through its ring slot, so only the last kRing positions can be chained.
  std::vector<std::size_t> head(65536, kNone);
  std::vector<std::size_t> prev(kRing, kNone);
  auto key = [&](std::size_t v) {
    return (static_cast<std::size_t>(static_cast<unsigned char>(buf[v])) << 8) |
           static_cast<unsigned char>(buf[v + 1]);
  };
  // The last byte has no second byte for a key, so it is never inserted.
  auto insert = [&](std::size_t v) {
    if (v + 1 >= n) return;
    const std::size_t h = key(v);
    prev[v % kRing] = head[h];
    head[h] = v;
  };

  // The first 16 bytes are the header, left zero until the data size and CRC are known.
  std::vector<std::uint8_t> out(16, 0);
  out.reserve(16 + rtf.size() + rtf.size() / 8 + 8);
  std::size_t control_at = 0;
  int bits = 8;
  // Each control byte covers eight tokens, lowest bit first, with a set bit marking a reference.
  // Starting bits at 8 makes the first token open a control byte.
  auto token = [&](bool reference) {
    if (bits == 8) {
      control_at = out.size();
      out.push_back(0);
      bits = 0;
    }
    if (reference) out[control_at] = static_cast<std::uint8_t>(out[control_at] | (1u << bits));
    ++bits;
  };
  // The 16-bit word is stored high byte first: offset in the top 12 bits, length minus 2 in the
  // low 4. For example, offset 207 with length 5 gives 0x0CF3, written as 0x0C then 0xF3.
  auto reference = [&](std::size_t ring_offset, std::size_t length) {
    token(true);
    const auto word = static_cast<std::uint16_t>((ring_offset << 4) | (length - 2));
    out.push_back(static_cast<std::uint8_t>(word >> 8));
    out.push_back(static_cast<std::uint8_t>(word & 0xFF));
  };

  // Indexing the dictionary lets input such as "{\rtf1\ansi" match it from the start.
  for (std::size_t v = 0; v < kInitialDictionary.size(); ++v)
    insert(v);
  std::size_t cur = kInitialDictionary.size();
  while (cur < n) {
    std::size_t best_len = 0;
    std::size_t best_pos = 0;
    // With fewer than two bytes left, no reference is possible and the byte goes out as a literal.
    const std::size_t limit = std::min(kMaxMatch, n - cur);
    if (limit >= 2) {
      // Matches may overlap the write position: the decoder copies byte by byte.
      for (std::size_t cand = head[key(cur)]; cand != kNone && cur - cand < kRing;
           cand = prev[cand % kRing]) {
        std::size_t len = 0;
        while (len < limit && buf[cand + len] == buf[cur + len])
          ++len;
        if (len > best_len) {
          best_len = len;
          best_pos = cand;
          if (len == limit) break;
        }
      }
    }
    // Every position a reference covers is inserted so later matches can start inside it.
    if (best_len >= 2) {
      reference(best_pos % kRing, best_len);
      for (std::size_t k = 0; k < best_len; ++k)
        insert(cur + k);
      cur += best_len;
    } else {
      token(false);
      out.push_back(static_cast<std::uint8_t>(buf[cur]));
      insert(cur);
      ++cur;
    }
  }
  // A reference to the write position itself ends the data.
  reference(cur % kRing, 2);

  // COMPSIZE counts the data plus the 12 header bytes after itself. RAWSIZE is the input length
  // without the dictionary. For empty input, the data is one control byte and the end reference,
  // so COMPSIZE is 15.
  const auto data_size = static_cast<std::uint32_t>(out.size() - 16);
  PutU32(out, 0, data_size + 12);
  PutU32(out, 4, static_cast<std::uint32_t>(rtf.size()));
  PutU32(out, 8, kLzfu);
  PutU32(out, 12, CompressedRtfCrc(std::span<const std::uint8_t>(out).subspan(16)));
  return out;
}

// COMPSIZE is the text length plus 12. The delta is added as a signed value before the cast, so a
// negative delta lowers the declared size. For example, the 43-byte example with delta 12 declares
// 55. CRC is 0.
std::vector<std::uint8_t> MakeMelaRtf(std::string_view rtf, std::int64_t raw_size_delta) {
  std::vector<std::uint8_t> out(16 + rtf.size(), 0);
  std::copy(rtf.begin(), rtf.end(), out.begin() + 16);
  PutU32(out, 0, static_cast<std::uint32_t>(rtf.size() + 12));
  PutU32(out, 4,
         static_cast<std::uint32_t>(static_cast<std::int64_t>(rtf.size()) + raw_size_delta));
  PutU32(out, 8, kMela);
  PutU32(out, 12, 0);
  return out;
}

}  // namespace qm::testing
