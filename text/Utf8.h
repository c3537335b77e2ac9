// UTF-8, the one way: measuring, cutting, validating, decoding and encoding text held as UTF-8
// bytes. Every rule here treats a byte that starts no well-formed sequence the same way: it is
// one stray byte, one character, decoded as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// The length (1 to 4) a sequence starting with byte `lead` has by its lead byte alone, or 0 for
// a byte that starts none (a continuation byte, 0xF8 and above). Whether the sequence is well
// formed is for Decode to say.
std::size_t LeadLength(unsigned char lead);

// Length (1 to 4) of the well-formed sequence at `at`, or 0 when the bytes there are not one: a
// stray continuation byte, a lead byte without enough continuation bytes, an overlong form, a
// surrogate or a value past U+10FFFF.
std::size_t SequenceLength(std::string_view text, std::size_t at);

// The character at `at`: its code point and how many bytes it takes. A stray byte is U+FFFD,
// one byte long.
struct Character {
  char32_t code_point = kReplacement;
  std::size_t length = 1;
  bool well_formed = false;
};
Character Decode(std::string_view text, std::size_t at);

bool IsValid(std::string_view text);

// Appends a code point; a surrogate or a value past U+10FFFF is appended as U+FFFD.
void Append(std::string& out, char32_t code_point);

// The text with every well-formed sequence kept and every stray byte replaced by U+FFFD.
std::string Sanitize(std::string_view text);

// Characters as the rules count them: a well-formed sequence is one, and so is a stray byte.
std::size_t CharacterCount(std::string_view text);

// The first `count` characters. Cutting a text at its own count gives the whole text back.
std::string_view FirstCharacters(std::string_view text, std::size_t count);

// The longest start of the text of at most `max_bytes` bytes that splits no character.
std::string_view FitBytes(std::string_view text, std::size_t max_bytes);

// Appends one UTF-16 unit of text that arrives a unit at a time (RTF's \uN): a high surrogate
// waits in `pending_high` for its low half; an unpaired half is appended as U+FFFD.
void AppendUtf16Unit(std::string& out, char16_t unit, char16_t& pending_high);

// UTF-16 units, surrogate pairs for characters past U+FFFF; stray bytes become U+FFFD.
std::u16string ToUtf16(std::string_view text);
// From UTF-16 units; a lone surrogate becomes U+FFFD.
std::string FromUtf16(std::u16string_view units);

}  // namespace qm::utf8
