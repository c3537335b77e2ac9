// Text decoding shared by the message reader, the RTF reader and the header rules.
#include "converter/TextCodec.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "converter/CodePageTables.h"
#include "text/AsciiCase.h"
#include "text/Utf8.h"

namespace qm::text {
namespace {

using codepage_tables::DoubleByteTable;
using codepage_tables::SingleByteTable;

// JIS X 0208 row/cell bytes (0x21..0x7E each) to the Shift-JIS pair of the same character.
std::pair<std::uint8_t, std::uint8_t> JisToShiftJis(unsigned j1, unsigned j2) {
  // Each pair of JIS rows shares one Shift-JIS lead byte. An odd row takes trails 0x40..0x9E,
  // skipping 0x7F, and the even row after it takes 0x9F..0xFC. Example: 0x21 0x21 gives lead
  // (0x22>>1)+0x70 = 0x81 and trail 0x21+0x1F = 0x40, while 0x30 0x21 gives 0x88 and 0x21+0x7E =
  // 0x9F. Rows above 0x5E add 0xB0, so their leads start at 0xE0.
  const unsigned s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
  const unsigned s2 = j2 + ((j1 & 1) != 0 ? (j2 < 0x60 ? 0x1F : 0x20) : 0x7E);
  return {static_cast<std::uint8_t>(s1), static_cast<std::uint8_t>(s2)};
}

// Row-major lookup, with one row of kTrailCount entries per lead counted from kFirstLead. Bytes
// outside the table give 0, as does an empty slot, and callers write U+FFFD for 0.
char32_t LookupPair(const DoubleByteTable& t, unsigned lead, unsigned trail) {
  if (lead < codepage_tables::kFirstLead || lead > 0xFE || trail < codepage_tables::kFirstTrail ||
      trail > 0xFE)
    return 0;
  return t.pairs[(lead - codepage_tables::kFirstLead) * codepage_tables::kTrailCount +
                 (trail - codepage_tables::kFirstTrail)];
}

// Reuses the Shift-JIS (932) table: each JIS X 0208 pair is turned into its Shift-JIS pair and
// looked up there. The mode set by an escape sequence lasts until the next escape.
std::string DecodeIso2022Jp(std::string_view s) {
  const DoubleByteTable* sjis = codepage_tables::FindDoubleByte(932);
  std::string out;
  enum class Mode { kAscii, kJis0208, kKatakana } mode = Mode::kAscii;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // An escape is ESC plus two bytes. An ESC with fewer bytes after it falls through and is
    // written as the control byte itself.
    if (b == 0x1B && i + 2 < s.size()) {
      const std::string_view esc = s.substr(i + 1, 2);
      if (esc == "$B" || esc == "$@") {
        mode = Mode::kJis0208;
      } else if (esc == "(B" || esc == "(J") {
        mode = Mode::kAscii;
      } else if (esc == "(I") {
        mode = Mode::kKatakana;
      } else {
        // An unknown escape becomes one U+FFFD, and its three bytes are skipped all the same.
        utf8::Append(out, utf8::kReplacement);
      }
      i += 3;
      continue;
    }
    // Line breaks pass through in every mode, so a line break inside a two-byte run is not taken
    // as half a pair.
    if (b == '\r' || b == '\n') {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // A lone last byte in two-byte mode drops to the else branch and is written as ASCII or
    // U+FFFD.
    if (mode == Mode::kJis0208 && i + 1 < s.size()) {
      const auto b2 = static_cast<unsigned char>(s[i + 1]);
      const auto [s1, s2] = JisToShiftJis(b & 0x7Fu, b2 & 0x7Fu);
      const char32_t cp = LookupPair(*sjis, s1, s2);
      utf8::Append(out, cp != 0 ? cp : utf8::kReplacement);
      i += 2;
    } else if (mode == Mode::kKatakana && b >= 0x21 && b <= 0x5F) {
      // Half-width katakana: 0x21 maps to U+FF61 and 0x5F to U+FF9F.
      utf8::Append(out, 0xFF61 + (b - 0x21u));
      ++i;
    } else {
      // In katakana mode, bytes outside 0x21..0x5F are read as ASCII.
      utf8::Append(out, b < 0x80 ? b : utf8::kReplacement);
      ++i;
    }
  }
  return out;
}

// EUC-JP holds the JIS X 0208 pair with the high bit set on both bytes, so masking that bit off
// gives the JIS row and cell. For example, 0xB0 0xA1 becomes 0x30 0x21, which is Shift-JIS 0x88
// 0x9F.
std::string DecodeEucJp(std::string_view s) {
  const DoubleByteTable* sjis = codepage_tables::FindDoubleByte(932);
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
    } else if (b == 0x8E && i + 1 < s.size()) {  // half-width katakana
      const auto k = static_cast<unsigned char>(s[i + 1]);
      utf8::Append(out, k >= 0xA1 && k <= 0xDF ? 0xFF61 + (k - 0xA1u) : utf8::kReplacement);
      i += 2;
    } else if (b == 0x8F) {  // JIS X 0212: not in our tables
      utf8::Append(out, utf8::kReplacement);
      // Three bytes are skipped even near the end; an index past the end just ends the loop.
      i += 3;
    } else if (b >= 0xA1 && b <= 0xFE && i + 1 < s.size()) {
      const auto [s1, s2] = JisToShiftJis(b & 0x7Fu, static_cast<unsigned char>(s[i + 1]) & 0x7Fu);
      const char32_t cp = LookupPair(*sjis, s1, s2);
      utf8::Append(out, cp != 0 ? cp : utf8::kReplacement);
      i += 2;
    } else {
      // Reached by bytes 0x80..0xA0 other than 0x8E and 0x8F, by 0xFF, and by a lead or 0x8E byte
      // with nothing after it.
      utf8::Append(out, utf8::kReplacement);
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string Utf16LeToUtf8(std::span<const std::uint8_t> bytes) {
  // Low byte first. size / 2 rounds down, which drops an odd last byte.
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return utf8::FromUtf16(units);
}

bool IsSupportedCodePage(std::uint32_t cp) {
  // 50221, 50222 and 20932 are decoded by the same paths as ISO-2022-JP and EUC-JP in
  // DecodeCodePage.
  return cp == kCodePageUtf8 || cp == kCodePageUtf16 || cp == kCodePageAscii ||
         cp == kCodePageIso2022Jp || cp == 50221 || cp == 50222 || cp == kCodePageEucJp ||
         cp == 20932 || codepage_tables::FindSingleByte(cp) != nullptr ||
         codepage_tables::FindDoubleByte(cp) != nullptr;
}

std::string DecodeCodePage(std::string_view bytes, std::uint32_t cp) {
  switch (cp) {
    case kCodePageUtf8:
      return utf8::Sanitize(bytes);
    case kCodePageUtf16:
      return Utf16LeToUtf8(
          std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    case kCodePageIso2022Jp:
    case 50221:
    case 50222:
      return DecodeIso2022Jp(bytes);
    case kCodePageEucJp:
    case 20932:
      return DecodeEucJp(bytes);
    default:
      break;
  }
  std::string out;
  out.reserve(bytes.size());
  ByteDecoder decoder(cp);
  // Every code page here keeps ASCII as it is: runs of it are copied whole.
  for (std::size_t i = 0; i < bytes.size();) {
    // While a lead byte waits, the next byte goes to the decoder even below 0x80, since a
    // double-byte trail can have an ASCII value. Otherwise a 7-bit run is copied whole.
    if (decoder.Pending() || (bytes[i] & 0x80) != 0) {
      decoder.Feed(static_cast<std::uint8_t>(bytes[i++]), out);
      continue;
    }
    const std::size_t start = i;
    while (i < bytes.size() && (bytes[i] & 0x80) == 0)
      ++i;
    out.append(bytes, start, i - start);
  }
  // A lead byte or partial UTF-8 sequence left at the end becomes U+FFFD.
  decoder.Flush(out);
  return out;
}

namespace {

// The code page that can describe the bytes of an 8-bit string, or 0 when the one given says
// nothing about them. The 7-bit ISO-2022 forms that messages name as their internet code page
// stand for the 8-bit Windows code page of the same script, in which Outlook stores the
// strings; ISO-8859-1 is read as Windows-1252, as mail readers do; Unicode forms and US-ASCII
// tell nothing about bytes that are not valid UTF-8.
std::uint32_t EightBitForm(std::uint32_t cp) {
  switch (cp) {
    case kCodePageIso2022Jp:
    case 50221:
    case 50222:
      return 932;
    case 28591:
      return kCodePageWindows1252;
    case kCodePageUtf8:
    case kCodePageUtf16:
    case kCodePageAscii:
      return 0;
    default:
      // An unsupported code page gives 0, so MessageStringCodePage tries the next candidate.
      return IsSupportedCodePage(cp) ? cp : 0;
  }
}

}  // namespace

std::uint32_t MessageStringCodePage(std::uint32_t message_code_page,
                                    std::uint32_t internet_code_page,
                                    std::uint32_t inherited_code_page) {
  // The first candidate with an 8-bit form wins. Example: message code page 65001 and internet
  // code page 50220 give 932, because UTF-8 yields 0 and 50220 maps to 932.
  for (std::uint32_t cp : {message_code_page, internet_code_page, inherited_code_page})
    if (const std::uint32_t usable = EightBitForm(cp); usable != 0) return usable;
  return kCodePageWindows1252;
}

std::string DecodeMessageString(std::string_view bytes, std::uint32_t code_page) {
  // Valid UTF-8, which includes plain ASCII, is kept whatever the code page says.
  if (utf8::IsValid(bytes)) return std::string(bytes);
  return DecodeCodePage(bytes, code_page);
}

std::optional<std::uint32_t> CodePageFromCharsetName(std::string_view name) {
  // Names are matched case-insensitively, so "UTF-8" finds "utf-8".
  const std::string n = LowerAscii(name);
  struct Alias {
    std::string_view name;
    std::uint32_t cp;
  };
  // 43 is the entry count; adding an entry without raising it fails to compile.
  static constexpr std::array<Alias, 43> kAliases = {{
      {"utf-8", 65001},
      {"utf8", 65001},
      {"us-ascii", 20127},
      {"ascii", 20127},
      {"ansi_x3.4-1968", 20127},
      {"iso-8859-1", 1252},
      {"latin1", 1252},
      {"iso8859-1", 1252},
      {"iso-8859-2", 28592},
      {"iso-8859-3", 28593},
      {"iso-8859-4", 28594},
      {"iso-8859-5", 28595},
      {"iso-8859-6", 28596},
      {"iso-8859-7", 28597},
      {"iso-8859-8", 28598},
      {"iso-8859-8-i", 28598},
      {"iso-8859-9", 28599},
      {"iso-8859-10", 28600},
      {"iso-8859-13", 28603},
      {"iso-8859-14", 28604},
      {"iso-8859-15", 28605},
      {"iso-8859-16", 28606},
      {"koi8-r", 20866},
      {"koi8-u", 21866},
      {"shift_jis", 932},
      {"shift-jis", 932},
      {"sjis", 932},
      {"windows-31j", 932},
      {"x-sjis", 932},
      {"gb2312", 936},
      {"gbk", 936},
      {"gb18030", 936},
      {"euc-cn", 936},
      {"big5", 950},
      {"big5-hkscs", 950},
      {"euc-kr", 949},
      {"ks_c_5601-1987", 949},
      {"iso-2022-jp", 50220},
      {"euc-jp", 51932},
      {"tis-620", 874},
      {"iso-8859-11", 874},
      {"macintosh", 10000},
      {"utf-16le", 1200},
  }};
  for (const Alias& a : kAliases)
    if (n == a.name) return a.cp;
  // windows-1250..1258, cp1250.., cp932.., x-cp1250.., ibm866...
  for (std::string_view prefix : {"windows-", "cp", "x-cp", "ibm"}) {
    // The prefix must be followed by at least one character, all of them digits, and the number
    // must be supported. "windows-1251" gives 1251, while "cp" alone or "cp12a" gives nothing.
    if (n.size() > prefix.size() && n.compare(0, prefix.size(), prefix) == 0) {
      std::uint32_t cp = 0;
      bool digits = true;
      for (char c : std::string_view(n).substr(prefix.size())) {
        // Parsing stops once the number passes 100000, so the value stays far below the uint32_t
        // limit; such a name is rejected.
        if (c < '0' || c > '9' || cp > 100000) {
          digits = false;
          break;
        }
        cp = cp * 10 + static_cast<std::uint32_t>(c - '0');
      }
      if (digits && IsSupportedCodePage(cp)) return cp;
    }
  }
  return std::nullopt;
}

std::uint32_t CodePageFromRtfCharset(int charset) {
  switch (charset) {
    case 0:
      return 1252;
    case 2:
      return 1252;  // Symbol: no Unicode mapping of its own; keep the bytes readable
    case 77:
      return 10000;
    case 128:
      return 932;
    case 129:
      return 949;
    case 134:
      return 936;
    case 136:
      return 950;
    case 161:
      return 1253;
    case 162:
      return 1254;
    case 163:
      return 1258;
    case 177:
      return 1255;
    case 178:
      return 1256;
    case 186:
      return 1257;
    case 204:
      return 1251;
    case 222:
      return 874;
    case 238:
      return 1250;
    case 254:
      return 437;
    case 255:
      return 850;
    default:
      return 0;
  }
}

// The single-byte table is tried first, and the double-byte one only if none is found. A code page
// with neither table that is not UTF-8 or ASCII becomes Windows-1252, which CodePage() then
// reports. A pending partial character is discarded without U+FFFD, so call Flush first to keep a
// mark of it.
void ByteDecoder::SetCodePage(std::uint32_t code_page) {
  code_page_ = code_page;
  pending_count_ = 0;
  single_ = codepage_tables::FindSingleByte(code_page);
  double_ = single_ == nullptr ? codepage_tables::FindDoubleByte(code_page) : nullptr;
  if (single_ == nullptr && double_ == nullptr && code_page != kCodePageUtf8 &&
      code_page != kCodePageAscii) {
    code_page_ = kCodePageWindows1252;
    single_ = codepage_tables::FindSingleByte(kCodePageWindows1252);
  }
}

void ByteDecoder::Flush(std::string& out) {
  if (pending_count_ != 0) utf8::Append(out, utf8::kReplacement);
  pending_count_ = 0;
}

// The cases are tried in order: double-byte table, single-byte table, ASCII, then UTF-8, which is
// reached only when SetCodePage kept 65001.
void ByteDecoder::Feed(std::uint8_t b, std::string& out) {
  if (double_ != nullptr) {
    const auto& t = *static_cast<const DoubleByteTable*>(double_);
    if (pending_count_ == 1) {
      pending_count_ = 0;
      const char32_t cp = LookupPair(t, pending_[0], b);
      if (cp != 0) {
        utf8::Append(out, cp);
        return;
      }
      // A lead with a trail the table lacks gives U+FFFD for the lead alone. b is then read on its
      // own, so a valid byte after a stray lead is not lost.
      utf8::Append(out, utf8::kReplacement);  // then read b on its own
    }
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else if (t.lead[b - 0x80] != 0) {
      pending_[0] = b;
      pending_count_ = 1;
    } else {
      utf8::Append(out, t.high[b - 0x80]);
    }
    return;
  }
  if (single_ != nullptr) {
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      utf8::Append(out, static_cast<const SingleByteTable*>(single_)->high[b - 0x80]);
    }
    return;
  }
  if (code_page_ == kCodePageAscii) {
    // Under US-ASCII every high byte becomes U+FFFD.
    utf8::Append(out, b < 0x80 ? b : utf8::kReplacement);
    return;
  }
  // UTF-8, collected until the sequence is whole.
  if (pending_count_ == 0 && b < 0x80) {
    out += static_cast<char>(b);
    return;
  }
  // A byte that cannot continue the sequence ends it: the partial sequence becomes U+FFFD and b
  // starts afresh. pending_count_ is 0 after Flush, so the recursion goes only one level deep.
  if (pending_count_ > 0 && (b & 0xC0) != 0x80) {
    Flush(out);
    Feed(b, out);
    return;
  }
  // Keeps the write inside the four-byte pending_ buffer.
  if (pending_count_ < 0 || pending_count_ >= static_cast<int>(sizeof pending_)) Flush(out);
  pending_[pending_count_++] = b;
  const std::string_view seq(reinterpret_cast<const char*>(pending_),
                             static_cast<std::size_t>(pending_count_));
  // A byte that starts no sequence is complete as it is: one stray byte.
  const std::size_t need = std::max<std::size_t>(utf8::LeadLength(pending_[0]), 1);
  // Example: 0xE2 has a lead length of 3, so after 0xE2 0x82 the decoder keeps waiting, and with
  // 0xAC the three bytes go through Sanitize together.
  if (static_cast<std::size_t>(pending_count_) >= need) {
    out += utf8::Sanitize(seq);
    pending_count_ = 0;
  }
}

}  // namespace qm::text
