// RTF split into tokens (groups, control words and symbols, hex escapes, text, binary data) and
// the font table's code pages and names: the lexical layer of the reading core (RtfCore.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qm::rtf {

struct Token {
  enum class Kind : std::uint8_t {
    kEnd,
    kGroupOpen,
    kGroupClose,
    kControlWord,    // text: the word; param when it has one
    kControlSymbol,  // symbol: the character after the backslash ('\r' and '\n' included)
    kHexByte,        // byte: the value of \'hh
    kText,           // text: plain bytes up to the next special character, line ends left out
    kBinary,         // text: the bytes of \binN
  };
  Kind kind = Kind::kEnd;
  std::string_view text;
  std::optional<int> param;
  char symbol = 0;
  std::uint8_t byte = 0;
};

// Reads tokens one at a time; never fails: bytes that form no token are dropped.
class Tokenizer {
 public:
  explicit Tokenizer(std::string_view rtf) : in_(rtf) {}
  Token Next();
  std::size_t Position() const { return pos_; }

 private:
  std::string_view in_;
  std::size_t pos_ = 0;
};

int HexDigitValue(char c);

// One colour table entry from the \redN \greenN \blueN read before its ';' (-1 where none
// was): 0xRRGGBB with each part held to 0..255, or nothing (the automatic colour) when the
// entry names no part at all.
std::optional<std::uint32_t> ColorTableEntry(int red, int green, int blue);

// Skips the fallback characters that follow \uN: a text byte, a hex escape, a control symbol
// or a control word each count as one; a group boundary ends the fallback.
class FallbackSkipper {
 public:
  void Start(int count) { left_ = count; }
  void Stop() { left_ = 0; }
  bool Active() const { return left_ > 0; }
  // True when the token is swallowed whole; for text, drops leading bytes instead.
  bool Swallow(Token& token);

 private:
  int left_ = 0;
};

struct FontInfo {
  std::string name;             // UTF-8, without the trailing ';'
  std::string family;           // "roman", "swiss", "modern", "script", "decor", "tech", "nil"
  std::uint32_t code_page = 0;  // 0: the document's
};

// Collects the entries of a \fonttbl destination. The caller hands it the words and text bytes
// of the table (nested destinations such as \panose already left out) and calls Finish when the
// table's group closes.
class FontTableReader {
 public:
  explicit FontTableReader(std::uint32_t document_code_page = 1252)
      : document_code_page_(document_code_page) {}
  void Word(std::string_view word, std::optional<int> param);
  void Bytes(std::string_view bytes);
  // A character of the name given as \uN.
  void Text(std::string_view utf8);
  void Finish() { EndEntry(); }
  const std::map<int, FontInfo>& Fonts() const { return fonts_; }

 private:
  void EndEntry();
  void DecodeName();  // the bytes of the name so far onto decoded_name_

  std::map<int, FontInfo> fonts_;
  int number_ = -1;
  FontInfo entry_;
  std::string raw_name_;      // bytes not yet decoded (the entry's code page may follow them)
  std::string decoded_name_;  // UTF-8
  std::uint32_t document_code_page_ = 1252;
};

// Code page of the document after \ansi, \mac, \pc, \pca or \ansicpgN; nullopt for other words.
std::optional<std::uint32_t> DocumentCodePageWord(std::string_view word, std::optional<int> param);

}  // namespace qm::rtf
