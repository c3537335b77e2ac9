// The one reading core under every RTF reader: tokens, the group stack with each group's
// destination, the table of destinations, \uc/\uN with their fallbacks, bytes decoded in the
// current font's code page, the font and colour tables, \binN. A reader listens: it gets the
// decoded text, the control words the core leaves to it, and a say in each destination.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/RtfTokens.h"
#include "converter/TextCodec.h"

namespace qm::rtf {

// Groups nested deeper than this make the document invalid.
inline constexpr std::size_t kMaxGroupDepth = 4096;

// How the core reads the content of a group.
enum class Reading : std::uint8_t {
  kText,        // bytes and escapes decoded to UTF-8 text, words to the listener
  kRaw,         // bytes as they are (pictures' hex digits), \bin data, words to the listener
  kSkip,        // nothing: a destination whose content is not read
  kFontTable,   // the core's own: fonts, their code pages and names
  kColorTable,  // the core's own: colours
};

// One destination of the RTF specification's list and whether its text is left out of what a
// reader shows when the reader has no use of its own for it.
struct DestinationEntry {
  std::string_view word;
  bool skipped;
};

// The entry of a destination word, or nullptr when the word begins no destination.
const DestinationEntry* FindDestination(std::string_view word);

// How a group goes on after a destination word: how the core reads it, and a mark of the
// listener's own (the core keeps it per group; the document's group has 0).
struct GroupUse {
  Reading reading = Reading::kText;
  std::uint8_t mark = 0;
  bool document_code_page = false;  // bytes in the document's code page, not the font's
};

class Listener {
 public:
  virtual ~Listener() = default;
  // Decoded text of a kText group (control bytes included; a reader drops what it does not
  // show).
  virtual void Text(std::string_view /*utf8*/) {}
  // Bytes of a kRaw group: text bytes and \'hh as they are, and \binN data.
  virtual void Raw(std::string_view /*bytes*/) {}
  virtual void Binary(std::string_view /*bytes*/) {}
  // A control word in a kText or kRaw group that the core does not turn into text or a
  // destination. A line end after a backslash arrives as "par". The core applies \f, \plain,
  // \deff and the code page words after the listener has seen them.
  virtual void Word(std::string_view /*word*/, std::optional<int> /*param*/) {}
  // A destination word (in the table, or any word after \*) in a kText or kRaw group. Nothing
  // takes the table's way: a skipped destination (or an unknown starred one) is skipped, any
  // other is read as the group was read before.
  virtual std::optional<GroupUse> Destination(std::string_view /*word*/,
                                              std::optional<int> /*param*/, bool /*starred*/) {
    return std::nullopt;
  }
  // After a group opened (its state copied from the enclosing group).
  virtual void GroupOpened() {}
  // Before a group closes: the text of its content has all been delivered.
  virtual void GroupClosing() {}
  // After a group closed; `closing` is what it was.
  virtual void GroupClosed(const GroupUse& /*closing*/) {}
};

class Core {
 public:
  Core(std::string_view rtf, Listener& listener);
  // Reads the document to the end of its group, or of the input when it is cut short (the
  // groups still open close in order). Throws ConvertError when the text is not RTF or nests
  // groups deeper than kMaxGroupDepth.
  void Run();

  // The current group.
  const GroupUse& Use() const { return stack_.back().use; }
  std::size_t Depth() const { return stack_.size(); }
  int FontNumber() const { return stack_.back().font >= 0 ? stack_.back().font : default_font_; }

  // The document.
  int DefaultFont() const { return default_font_; }
  const FontInfo* Font(int number) const;
  std::optional<std::uint32_t> Color(int index) const;  // nothing: automatic
  std::uint32_t CodePage() const { return decoder_.CodePage(); }

 private:
  struct Group {
    GroupUse use;
    int font = -1;  // -1: the default font
    int uc = 1;     // fallback characters after \uN
  };

  void OpenGroup();
  void CloseGroup();
  void ControlWord(std::string_view word, std::optional<int> param, bool starred);
  void Destination(std::string_view word, std::optional<int> param, bool starred);
  void Symbol(char c);
  void TextBytes(std::string_view bytes);
  void Unicode(int value);
  void DeliverText();
  void UpdateCodePage();
  void FinishFontTable();

  Tokenizer tokens_;
  Listener& listener_;
  std::vector<Group> stack_;
  FallbackSkipper fallback_;
  text::ByteDecoder decoder_;
  std::string text_;  // decoded, not yet delivered
  char16_t high_surrogate_ = 0;
  std::uint32_t document_code_page_ = text::kCodePageWindows1252;
  int default_font_ = 0;
  std::map<int, FontInfo> fonts_;
  std::optional<FontTableReader> font_table_;
  std::vector<std::optional<std::uint32_t>> colors_;
  int red_ = -1, green_ = -1, blue_ = -1;
};

}  // namespace qm::rtf
