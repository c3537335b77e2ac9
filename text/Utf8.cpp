// UTF-8 rules: one decoder under every count, cut, check and conversion.
#include "text/Utf8.h"

namespace qm::utf8 {

namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;

// Surrogate code points, which well-formed UTF-8 never encodes.
bool IsSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

}  // namespace

// Reads the lead byte's bit pattern: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4. A
// continuation byte (10xxxxxx) or 0xF8 and above gives 0. Leads such as 0xC0 pass here; Decode
// rejects them as overlong.
std::size_t LeadLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// Expects `at` < text.size(). Every failure returns the default Character (U+FFFD, length 1, not
// well formed), so callers step one byte and try again at the next.
Character Decode(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = LeadLength(lead);
  if (length == 1) return {lead, 1, true};
  if (length == 0) return {};
  // Both tables are indexed by length. The mask keeps the lead's payload bits, and the minimum
  // rejects overlong forms: C0 AF decodes to 0x2F, below 0x80, so it is rejected.
  constexpr char32_t kPayloadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
  constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  char32_t code = lead & kPayloadMask[length];
  const char32_t minimum = kMinimum[length];
  // A sequence cut short by the end of the text fails here, before any byte past the end is read.
  // "E2 82" gives two stray bytes.
  if (at + length > text.size()) return {};
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return {};
    code = (code << 6) | (next & 0x3Fu);
  }
  // ED A0 80 decodes to 0xD800, a surrogate, and is rejected.
  if (code < minimum || code > kLastCodePoint || IsSurrogate(code)) return {};
  return {code, length, true};
}

std::size_t SequenceLength(std::string_view text, std::size_t at) {
  const Character c = Decode(text, at);
  return c.well_formed ? c.length : 0;
}

bool IsValid(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Character c = Decode(text, i);
    if (!c.well_formed) return false;
    i += c.length;
  }
  return true;
}

void Append(std::string& out, char32_t code_point) {
  // Values past U+10FFFF are replaced first, so the 4-byte branch never sees one and its lead byte
  // is at most 0xF4.
  if (code_point > kLastCodePoint || IsSurrogate(code_point)) code_point = kReplacement;
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

std::string Sanitize(std::string_view text) {
  std::string out;
  // Only a guess: each stray byte becomes three bytes of U+FFFD, so the output can be longer than
  // the input.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Character c = Decode(text, i);
    if (c.well_formed) {
      out.append(text, i, c.length);
    } else {
      Append(out, kReplacement);
    }
    i += c.length;
  }
  return out;
}

std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  // Relies on Decode giving a stray byte length 1, so the count matches the count of Sanitize's
  // output.
  for (std::size_t i = 0; i < text.size(); i += Decode(text, i).length)
    ++count;
  return count;
}

std::string_view FirstCharacters(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t taken = 0; taken < count && i < text.size(); ++taken)
    i += Decode(text, i).length;
  return text.substr(0, i);
}

std::string_view FitBytes(std::string_view text, std::size_t max_bytes) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t next = i + Decode(text, i).length;
    // Stops before the first character that would pass `max_bytes`. Example: "a€😀" with 7 bytes:
    // after € `i` is 4, the emoji would end at 8, so the result is "a€".
    if (next > max_bytes) break;
    i = next;
  }
  return text.substr(0, i);
}

// A `pending_high` of 0 means nothing is waiting, since 0 is no surrogate. A high surrogate still
// pending after the last unit is written by no call here.
void AppendUtf16Unit(std::string& out, char16_t unit, char16_t& pending_high) {
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    if (pending_high != 0) Append(out, kReplacement);
    pending_high = unit;
  } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
    Append(out,
           pending_high != 0
               ? 0x10000 + ((static_cast<char32_t>(pending_high) - 0xD800) << 10) + (unit - 0xDC00u)
               : kReplacement);
    pending_high = 0;
  } else {
    if (pending_high != 0) Append(out, kReplacement);
    pending_high = 0;
    Append(out, unit);
  }
}

std::u16string ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Character c = Decode(text, i);
    // Stray bytes decode as U+FFFD and become one unit. 0x1F600 gives v = 0xF600, so the high unit
    // is 0xD83D and the low one 0xDE00.
    if (c.code_point >= 0x10000) {
      const char32_t v = c.code_point - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      out += static_cast<char16_t>(c.code_point);
    }
    i += c.length;
  }
  return out;
}

std::string FromUtf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t u = units[i];
    // Checks that a next unit exists and that it is a low surrogate before pairing; any other unit
    // goes to Append, which replaces a lone surrogate.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      Append(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
      ++i;
    } else {
      Append(out, u);  // a lone surrogate is appended as U+FFFD
    }
  }
  return out;
}

}  // namespace qm::utf8
