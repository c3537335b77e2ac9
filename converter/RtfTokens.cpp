// RTF tokens and font tables for the reading core.
#include "converter/RtfTokens.h"

#include <algorithm>
#include <cstdint>

#include "converter/TextCodec.h"
#include "text/AsciiCase.h"

namespace qm::rtf {
namespace {

// This test accepts only the ASCII digits and does not depend on the locale, unlike std::isdigit.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// The -1 lets the tokenizer drop a malformed `\'` escape instead of inventing a byte.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Missing parts clamp to 0 and large ones clamp to 255. For example, a lone `\red300` gives (300,
// -1, -1), which becomes 0xFF0000.
std::optional<std::uint32_t> ColorTableEntry(int red, int green, int blue) {
  // Only an entry with none of the three parts is the automatic colour.
  if (red < 0 && green < 0 && blue < 0) return std::nullopt;
  return (static_cast<std::uint32_t>(std::clamp(red, 0, 255)) << 16) |
         (static_cast<std::uint32_t>(std::clamp(green, 0, 255)) << 8) |
         static_cast<std::uint32_t>(std::clamp(blue, 0, 255));
}

// This loops rather than returning at once, because line ends and bad hex escapes yield no token
// and reading must go on.
Token Tokenizer::Next() {
  Token t;
  while (pos_ < in_.size()) {
    const char c = in_[pos_];
    if (c == '{') {
      ++pos_;
      t.kind = Token::Kind::kGroupOpen;
      return t;
    }
    if (c == '}') {
      ++pos_;
      t.kind = Token::Kind::kGroupClose;
      return t;
    }
    // Raw CR and LF carry no meaning in RTF; a text token also stops at them, so they never reach
    // the text.
    if (c == '\r' || c == '\n') {
      ++pos_;
      continue;
    }
    if (c != '\\') {
      const std::size_t start = pos_;
      while (pos_ < in_.size()) {
        const char d = in_[pos_];
        if (d == '\\' || d == '{' || d == '}' || d == '\r' || d == '\n') break;
        ++pos_;
      }
      t.kind = Token::Kind::kText;
      t.text = in_.substr(start, pos_ - start);
      return t;
    }
    // A backslash.
    ++pos_;
    // A backslash at the very end of the input gives kEnd.
    if (pos_ >= in_.size()) break;
    const char n = in_[pos_];
    if (IsAsciiLetter(n)) {
      const std::size_t start = pos_;
      while (pos_ < in_.size() && IsAsciiLetter(in_[pos_]))
        ++pos_;
      t.text = in_.substr(start, pos_ - start);
      bool negative = false;
      // A '-' counts as the sign only when a digit follows it. Otherwise it stays behind and is
      // read as text.
      if (pos_ + 1 < in_.size() && in_[pos_] == '-' && IsDigit(in_[pos_ + 1])) {
        negative = true;
        ++pos_;
      }
      if (pos_ < in_.size() && IsDigit(in_[pos_])) {
        std::int64_t v = 0;
        while (pos_ < in_.size() && IsDigit(in_[pos_])) {
          // Digits past the cap are still consumed but stop growing the value, and the result is
          // then held to INT32_MAX. `\fs99999999999999` gives INT32_MAX, and with a minus sign
          // -INT32_MAX.
          if (v < 100000000000) v = v * 10 + (in_[pos_] - '0');
          ++pos_;
        }
        v = std::min<std::int64_t>(v, INT32_MAX);
        t.param = static_cast<int>(negative ? -v : v);
      }
      // A single space ends the control word and belongs to it, so it never becomes text.
      if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
      // A missing or negative count takes 0 bytes, and a count beyond the input takes what is
      // left. The bytes are returned as they are, even braces and backslashes.
      if (t.text == "bin") {
        // Raw bytes that must not be read as RTF.
        const auto n_bytes = static_cast<std::size_t>(std::max(0, t.param.value_or(0)));
        const std::size_t take = std::min(n_bytes, in_.size() - pos_);
        t.kind = Token::Kind::kBinary;
        t.text = in_.substr(pos_, take);
        pos_ += take;
        return t;
      }
      t.kind = Token::Kind::kControlWord;
      return t;
    }
    ++pos_;
    // If fewer than two characters remain, reading ends. If either digit is not hex, both
    // characters and the escape are dropped.
    if (n == '\'') {
      if (pos_ + 2 > in_.size()) {
        pos_ = in_.size();
        break;
      }
      const int hi = HexDigitValue(in_[pos_]);
      const int lo = HexDigitValue(in_[pos_ + 1]);
      pos_ += 2;
      if (hi < 0 || lo < 0) continue;
      t.kind = Token::Kind::kHexByte;
      t.byte = static_cast<std::uint8_t>(hi * 16 + lo);
      return t;
    }
    // Any other character after the backslash becomes a symbol, including '{', '}', '\\' and the
    // line ends.
    t.kind = Token::Kind::kControlSymbol;
    t.symbol = n;
    return t;
  }
  t.kind = Token::Kind::kEnd;
  return t;
}

// Returns false once the count is spent. For example, with one left and the text "?abc", the '?'
// is dropped, false is returned and "abc" stays as text.
bool FallbackSkipper::Swallow(Token& token) {
  if (left_ <= 0) return false;
  switch (token.kind) {
    case Token::Kind::kGroupOpen:
    // A group boundary or the end of input cancels the rest of the fallback, and the token itself
    // is kept.
    case Token::Kind::kGroupClose:
    case Token::Kind::kEnd:
      left_ = 0;
      return false;
    case Token::Kind::kText: {
      const std::size_t n = std::min(token.text.size(), static_cast<std::size_t>(left_));
      left_ -= static_cast<int>(n);
      token.text.remove_prefix(n);
      return token.text.empty();
    }
    // Binary data neither counts toward the fallback nor is swallowed.
    case Token::Kind::kBinary:
      return false;
    default:
      --left_;
      return true;
  }
}

// `\f` closes the entry in progress before starting a new one, and a negative number becomes 0.
// `\cpg` overrides `\fcharset` in either order: `\fcharset` applies only while no code page is
// set, whereas `\cpg` always replaces it when the page is supported.
void FontTableReader::Word(std::string_view word, std::optional<int> param) {
  if (word == "f") {
    EndEntry();
    number_ = std::max(0, param.value_or(0));
  } else if (word == "fcharset") {
    if (entry_.code_page == 0) entry_.code_page = text::CodePageFromRtfCharset(param.value_or(0));
  } else if (word == "cpg") {
    if (param && text::IsSupportedCodePage(static_cast<std::uint32_t>(*param)))
      entry_.code_page = static_cast<std::uint32_t>(*param);
  } else if (word.size() > 1 && word[0] == 'f' &&
             (word == "froman" || word == "fswiss" || word == "fmodern" || word == "fscript" ||
              word == "fdecor" || word == "ftech" || word == "fnil" || word == "fbidi")) {
    // The family is stored without its leading 'f', so `\fswiss` is kept as "swiss".
    entry_.family = std::string(word.substr(1));
  }
}

// A ';' ends the entry. Raw and decoded name bytes together are capped at 256, and any further
// bytes are dropped.
void FontTableReader::Bytes(std::string_view bytes) {
  for (char c : bytes) {
    if (c == ';') {
      EndEntry();
    } else if (raw_name_.size() + decoded_name_.size() < 256) {
      raw_name_ += c;
    }
  }
}

void FontTableReader::Text(std::string_view utf8) {
  DecodeName();
  if (decoded_name_.size() < 256) decoded_name_ += utf8;
}

// Bytes wait raw until now, so that a code page given later in the entry can still apply. `Flush`
// ends any unfinished multibyte sequence.
void FontTableReader::DecodeName() {
  text::ByteDecoder decoder(entry_.code_page != 0 ? entry_.code_page : document_code_page_);
  for (char c : raw_name_)
    decoder.Feed(static_cast<std::uint8_t>(c), decoded_name_);
  decoder.Flush(decoded_name_);
  raw_name_.clear();
}

// An entry is stored only after a `\f` has given it a number. A second entry with the same number
// replaces the first one, and spaces are trimmed from both ends of the name.
void FontTableReader::EndEntry() {
  if (number_ >= 0) {
    DecodeName();
    const std::string& name = decoded_name_;
    const auto first = name.find_first_not_of(' ');
    const auto last = name.find_last_not_of(' ');
    entry_.name = first == std::string::npos ? "" : name.substr(first, last - first + 1);
    fonts_[number_] = std::move(entry_);
  }
  number_ = -1;
  entry_ = FontInfo{};
  raw_name_.clear();
  decoded_name_.clear();
}

// A zero or unsupported `\ansicpg` gives nullopt, so the caller keeps the code page it already
// has.
std::optional<std::uint32_t> DocumentCodePageWord(std::string_view word, std::optional<int> param) {
  if (word == "ansicpg") {
    if (param && *param > 0 && text::IsSupportedCodePage(static_cast<std::uint32_t>(*param)))
      return static_cast<std::uint32_t>(*param);
    return std::nullopt;
  }
  if (word == "ansi") return text::kCodePageWindows1252;
  if (word == "mac") return 10000;
  if (word == "pc") return 437;
  if (word == "pca") return 850;
  return std::nullopt;
}

}  // namespace qm::rtf
