// The reading core: one pass over the tokens with a bounded group stack. Text is delivered as
// soon as it is decoded; a character split over escapes (a double-byte code page's lead and
// trail bytes) waits in the decoder until its last byte or the next event.
#include "converter/RtfCore.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include "converter/ConvertError.h"
#include "text/Utf8.h"

namespace qm::rtf {
namespace {

// The destinations of the RTF specification. Read ones hold what the document shows (a field's
// result, a shape's or a list item's text, the containers around them); the others hold
// properties, tables, metadata, or text the page does not show (headers and footers, notes,
// comments, index entries, the fallback for readers without nested tables).
constexpr DestinationEntry kDestinations[] = {
    {"aftncn", true},
    {"aftnsep", true},
    {"aftnsepc", true},
    {"annotation", true},
    {"atnauthor", true},
    {"atndate", true},
    {"atnicn", true},
    {"atnid", true},
    {"atnparent", true},
    {"atnref", true},
    {"atntime", true},
    {"atrfend", true},
    {"atrfstart", true},
    {"author", true},
    {"background", true},
    {"bkmkend", true},
    {"bkmkstart", true},
    {"blipuid", true},
    {"buptim", true},
    {"category", true},
    {"colorschememapping", true},
    {"colortbl", true},
    {"comment", true},
    {"company", true},
    {"creatim", true},
    {"datafield", true},
    {"datastore", true},
    {"defchp", true},
    {"defpap", true},
    {"do", false},
    {"doccomm", true},
    {"docvar", true},
    {"dptxbxtext", false},
    {"ebcend", true},
    {"ebcstart", true},
    {"factoidname", true},
    {"falt", true},
    {"fchars", true},
    {"ffdeftext", true},
    {"ffentrymcr", true},
    {"ffexitmcr", true},
    {"ffformat", true},
    {"ffhelptext", true},
    {"ffl", true},
    {"ffname", true},
    {"ffstattext", true},
    {"field", false},
    {"file", true},
    {"filetbl", true},
    {"fldinst", true},
    {"fldrslt", false},
    {"fldtype", true},
    {"fname", true},
    {"fontemb", true},
    {"fontfile", true},
    {"fonttbl", true},
    {"footer", true},
    {"footerf", true},
    {"footerl", true},
    {"footerr", true},
    {"footnote", true},
    {"formfield", true},
    {"ftncn", true},
    {"ftnsep", true},
    {"ftnsepc", true},
    {"g", true},
    {"generator", true},
    {"gridtbl", true},
    {"header", true},
    {"headerf", true},
    {"headerl", true},
    {"headerr", true},
    {"hl", true},
    {"hlfr", true},
    {"hlinkbase", true},
    {"hlloc", true},
    {"hlsrc", true},
    {"hsv", true},
    {"htmltag", true},
    {"info", true},
    {"keycode", true},
    {"keywords", true},
    {"latentstyles", true},
    {"lchars", true},
    {"levelnumbers", true},
    {"leveltext", true},
    {"lfolevel", true},
    {"linkval", true},
    {"list", true},
    {"listlevel", true},
    {"listname", true},
    {"listoverride", true},
    {"listoverridetable", true},
    {"listpicture", true},
    {"liststylename", true},
    {"listtable", true},
    {"listtext", false},
    {"lsdlockedexcept", true},
    {"mailmerge", true},
    {"manager", true},
    {"mhtmltag", true},
    {"mmath", true},
    {"mmathPict", true},
    {"mmathPr", true},
    {"moMath", true},
    {"moMathPara", true},
    {"nesttableprops", false},
    {"nextfile", true},
    {"nonesttables", true},
    {"nonshppict", true},
    {"objalias", true},
    {"objclass", true},
    {"objdata", true},
    {"object", true},
    {"objname", true},
    {"objsect", true},
    {"objtime", true},
    {"oldcprops", true},
    {"oldpprops", true},
    {"oldsprops", true},
    {"oldtprops", true},
    {"oleclsid", true},
    {"operator", true},
    {"panose", true},
    {"password", true},
    {"passwordhash", true},
    {"pgdsctbl", true},
    {"pgp", true},
    {"pgptbl", true},
    {"picprop", true},
    {"pict", true},
    {"pn", true},
    {"pnseclvl", true},
    {"pntext", false},
    {"pntxta", true},
    {"pntxtb", true},
    {"printim", true},
    {"private", true},
    {"propname", true},
    {"protend", true},
    {"protstart", true},
    {"protusertbl", true},
    {"pxe", true},
    {"result", false},
    {"revtbl", true},
    {"revtim", true},
    {"rsidtbl", true},
    {"rxe", true},
    {"shp", false},
    {"shpgrp", false},
    {"shpinst", true},
    {"shppict", false},
    {"shprslt", false},
    {"shptxt", false},
    {"sn", true},
    {"sp", true},
    {"staticval", true},
    {"stylesheet", true},
    {"subject", true},
    {"sv", true},
    {"svb", true},
    {"tc", true},
    {"template", true},
    {"themedata", true},
    {"title", true},
    {"txe", true},
    {"ud", true},
    {"upr", false},
    {"userprops", true},
    {"wgrffmtfilter", true},
    {"windowcaption", true},
    {"writereservation", true},
    {"writereservhash", true},
    {"xe", true},
    {"xform", true},
    {"xmlattrname", true},
    {"xmlattrvalue", true},
    {"xmlclose", true},
    {"xmlname", true},
    {"xmlnsdecl", true},
    {"xmlnstbl", true},
    {"xmlopen", true},
};

// Control words that stand for one character.
struct CharacterWord {
  // The control word's name, without its backslash.
  std::string_view word;
  // What the word stands for, as UTF-8; never empty, so CharacterOf can use empty for "no such
  // word".
  std::string_view utf8;
};
constexpr CharacterWord kCharacterWords[] = {
    {"tab", "\t"},         {"emdash", "\u2014"},  {"endash", "\u2013"},    {"bullet", "\u2022"},
    {"lquote", "\u2018"},  {"rquote", "\u2019"},  {"ldblquote", "\u201C"}, {"rdblquote", "\u201D"},
    {"emspace", "\u2003"}, {"enspace", "\u2002"}, {"qmspace", "\u2005"},   {"zwj", "\u200D"},
    {"zwnj", "\u200C"},
};

// Linear search of the short table above; an empty view means the word stands for no character.
std::string_view CharacterOf(std::string_view word) {
  for (const CharacterWord& c : kCharacterWords)
    if (c.word == word) return c.utf8;
  return {};
}

}  // namespace

// The map is built once, on the first call, and its views and pointers refer into the static
// table. The lookup is exact and case-sensitive ("mmathPict"), and a word outside the table gives
// nullptr.
const DestinationEntry* FindDestination(std::string_view word) {
  static const std::unordered_map<std::string_view, const DestinationEntry*> kMap = [] {
    std::unordered_map<std::string_view, const DestinationEntry*> map;
    for (const DestinationEntry& e : kDestinations)
      map.emplace(e.word, &e);
    return map;
  }();
  const auto it = kMap.find(word);
  return it == kMap.end() ? nullptr : it->second;
}

Core::Core(std::string_view rtf, Listener& listener) : tokens_(rtf), listener_(listener) {}

// Empty until a font table has been finished; a number the table did not define gives nullptr.
const FontInfo* Core::Font(int number) const {
  const auto it = fonts_.find(number);
  return it == fonts_.end() ? nullptr : &it->second;
}

// Index 0 and any index past the table give nullopt, whatever entry 0 holds.
std::optional<std::uint32_t> Core::Color(int index) const {
  if (index <= 0 || static_cast<std::size_t>(index) >= colors_.size()) return std::nullopt;
  return colors_[static_cast<std::size_t>(index)];
}

// The input must open with '{' followed by a control word beginning "rtf"; anything else throws
// before a group exists.
void Core::Run() {
  Token t = tokens_.Next();
  const Token first = tokens_.Next();
  if (t.kind != Token::Kind::kGroupOpen || first.kind != Token::Kind::kControlWord ||
      first.text.substr(0, 3) != "rtf")
    throw ConvertError("The body is not valid RTF");
  // The bottom entry is the document's group, with default state (kText, mark 0, default font). It
  // is never popped, so Use() always has a group.
  stack_.clear();
  stack_.push_back(Group{});
  // Set by \* and consumed by the next token that reaches the switch, through the exchange below,
  // so it marks only that one token.
  bool star = false;
  while (true) {
    t = tokens_.Next();
    if (t.kind == Token::Kind::kEnd) break;  // cut short: what there is stays
    if (fallback_.Swallow(t)) continue;
    const bool starred = std::exchange(star, false);
    switch (t.kind) {
      case Token::Kind::kGroupOpen:
        OpenGroup();
        break;
      case Token::Kind::kGroupClose:
        // This brace matches the document's own '{'. The document's group is not passed to
        // CloseGroup, so the listener gets no GroupClosed for it.
        if (stack_.size() == 1) {
          DeliverText();
          return;  // the document's group closed: what follows is no part of it
        }
        CloseGroup();
        break;
      case Token::Kind::kControlWord:
        ControlWord(t.text, t.param, starred);
        break;
      case Token::Kind::kControlSymbol:
        if (t.symbol == '*') {
          star = true;
        } else {
          Symbol(t.symbol);
        }
        break;
      case Token::Kind::kHexByte:
        // A \'hh byte takes the same path as literal text, so it is decoded in the current code
        // page and can be half of a double-byte character.
        TextBytes(std::string_view(reinterpret_cast<const char*>(&t.byte), 1));
        break;
      case Token::Kind::kText:
        TextBytes(t.text);
        break;
      case Token::Kind::kBinary:
        // Only a raw group passes \bin data on; in any other reading the data is dropped.
        if (Use().reading == Reading::kRaw) {
          DeliverText();
          listener_.Binary(t.text);
        }
        break;
      case Token::Kind::kEnd:
        break;
    }
  }
  // Input cut short: the open groups close innermost first, each with its listener calls, as if
  // their braces had come.
  while (stack_.size() > 1)
    CloseGroup();
  DeliverText();
}

// The decoder's Flush adds its waiting bytes to text_ before delivery, so no partial character
// outlives a delivery.
void Core::DeliverText() {
  decoder_.Flush(text_);
  if (text_.empty()) return;
  listener_.Text(text_);
  text_.clear();
}

void Core::OpenGroup() {
  // The document's group counts toward the limit. With 4096 entries on the stack the next '{'
  // throws.
  if (stack_.size() >= kMaxGroupDepth) throw ConvertError("The RTF body nests groups too deeply");
  // Text before the brace is delivered while the enclosing group's state still holds.
  DeliverText();
  stack_.push_back(stack_.back());
  listener_.GroupOpened();
}

void Core::CloseGroup() {
  DeliverText();
  listener_.GroupClosing();
  // Copied before the pop so GroupClosed can report what the group was.
  const Group closing = stack_.back();
  stack_.pop_back();
  // Each font's own group inside \fonttbl is also kFontTable, so the table is finished only when
  // the outermost table group closes.
  if (closing.use.reading == Reading::kFontTable && Use().reading != Reading::kFontTable)
    FinishFontTable();
  // The enclosing group may use another font, or the document's code page, so the decoder is set
  // again.
  UpdateCodePage();
  listener_.GroupClosed(closing.use);
}

// Replaces fonts_ as a whole, so a later \fonttbl discards the fonts of an earlier one. The reset
// sends later table bytes nowhere until a new \fonttbl.
void Core::FinishFontTable() {
  if (!font_table_) return;
  font_table_->Finish();
  fonts_ = font_table_->Fonts();
  font_table_.reset();
}

// A group marked document_code_page always uses the document's code page. Otherwise the current
// font's code page wins when it is non-zero. For example, \f0 with \cpg1253 decodes \'e1 as α;
// after \plain the default font (\deff1, charset 204) decodes it as б.
void Core::UpdateCodePage() {
  std::uint32_t cp = document_code_page_;
  if (!Use().document_code_page) {
    if (const FontInfo* f = Font(FontNumber()); f != nullptr && f->code_page != 0)
      cp = f->code_page;
  }
  // Pending text is delivered before the switch so that bytes already fed stay decoded in the old
  // code page.
  if (cp != decoder_.CodePage()) {
    DeliverText();
    decoder_.SetCodePage(cp);
  }
}

void Core::TextBytes(std::string_view bytes) {
  switch (Use().reading) {
    case Reading::kText:
      for (char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        // ASCII bypasses the decoder only when no lead byte is waiting, because after a lead byte
        // an ASCII value can be the trail (\'96\'7b in Shift-JIS).
        if (b < 0x80 && !decoder_.Pending()) {
          text_ += c;
        } else {
          decoder_.Feed(b, text_);
        }
      }
      // Whole characters go now; a lead byte waits for its trail.
      if (!text_.empty()) {
        listener_.Text(text_);
        text_.clear();
      }
      return;
    case Reading::kRaw:
      listener_.Raw(bytes);
      return;
    case Reading::kFontTable:
      if (font_table_) font_table_->Bytes(bytes);
      return;
    case Reading::kColorTable:
      // Only ';' matters in the colour table: each one closes an entry from the components seen
      // since the last one, and other text is ignored.
      for (char c : bytes) {
        if (c != ';') continue;
        colors_.push_back(ColorTableEntry(red_, green_, blue_));
        // Reset to -1 so the next entry starts with no component set.
        red_ = green_ = blue_ = -1;
      }
      return;
    case Reading::kSkip:
      return;
  }
}

void Core::Unicode(int value) {
  const auto unit = static_cast<char16_t>(value < 0 ? value + 65536 : value);
  switch (Use().reading) {
    case Reading::kText:
      // Bytes waiting in the decoder come out first, keeping the document's order.
      decoder_.Flush(text_);
      utf8::AppendUtf16Unit(text_, unit, high_surrogate_);
      if (!text_.empty()) {
        listener_.Text(text_);
        text_.clear();
      }
      return;
    case Reading::kFontTable:
      if (font_table_) {
        std::string utf8;
        utf8::AppendUtf16Unit(utf8, unit, high_surrogate_);
        // The UTF-8 becomes part of the current font's name, alongside its decoded bytes.
        font_table_->Text(utf8);
      }
      return;
    default:
      return;
  }
}

void Core::Symbol(char c) {
  const Reading reading = Use().reading;
  // Skipped and raw groups ignore every control symbol, the escaped braces and backslash included.
  if (reading == Reading::kSkip || reading == Reading::kRaw) return;
  switch (c) {
    case '\\':
    case '{':
    case '}':
      // Escaped bytes of the text; in a double-byte code page they can be a trail byte.
      TextBytes(std::string_view(&c, 1));
      return;
    default:
      break;
  }
  // The remaining symbols mean something only in shown text.
  if (reading != Reading::kText) return;
  std::string_view utf8;
  switch (c) {
    case '~':
      utf8 = "\u00A0";  // non-breaking space
      break;
    case '_':
      utf8 = "\u2011";  // non-breaking hyphen
      break;
    case '-':
      utf8 = "\u00AD";  // optional hyphen
      break;
    case '\t':
      utf8 = "\t";
      break;
    case '\r':
    case '\n':
      // A backslash before a line end is a paragraph mark.
      DeliverText();
      listener_.Word("par", std::nullopt);
      return;
    default:
      return;  // \: index subentry, \| formula: nothing to show
  }
  decoder_.Flush(text_);
  text_ += utf8;
  DeliverText();
}

void Core::ControlWord(std::string_view word, std::optional<int> param, bool starred) {
  Group& g = stack_.back();
  const Reading reading = g.use.reading;
  if (reading == Reading::kSkip) return;
  if (word == "u") {
    if (!param) return;  // no character without its number
    Unicode(*param);
    fallback_.Start(g.uc);
    return;
  }
  if (word == "uc") {
    g.uc = std::clamp(param.value_or(1), 0, 16);
    return;
  }
  // A word is a destination after \*, or when it is in the table.
  const bool destination = starred || FindDestination(word) != nullptr;
  if (reading == Reading::kFontTable) {
    if (destination) {
      // Only the current group becomes skipped, so the table's reading comes back when that group
      // closes.
      g.use.reading = Reading::kSkip;  // \panose, \falt, \fontemb...: no part of the name
    } else if (font_table_) {
      font_table_->Word(word, param);
    }
    return;
  }
  if (reading == Reading::kColorTable) {
    if (destination) {
      g.use.reading = Reading::kSkip;
    } else if (word == "red") {
      // A component without a parameter counts as 0.
      red_ = param.value_or(0);
    } else if (word == "green") {
      green_ = param.value_or(0);
    } else if (word == "blue") {
      blue_ = param.value_or(0);
    }
    return;
  }
  if (destination) {
    Destination(word, param, starred);
    return;
  }
  // Character words become text only in kText groups; in a raw group \tab reaches the listener as
  // a word.
  if (reading == Reading::kText) {
    if (const std::string_view c = CharacterOf(word); !c.empty()) {
      decoder_.Flush(text_);
      text_ += c;
      DeliverText();
      return;
    }
  }
  DeliverText();
  listener_.Word(word, param);
  // What the core keeps itself, applied once the listener has finished with the text before.
  if (word == "f") {
    g.font = std::max(0, param.value_or(0));
    UpdateCodePage();
  } else if (word == "plain") {
    g.font = -1;
    UpdateCodePage();
  } else if (word == "deff") {
    default_font_ = std::max(0, param.value_or(0));
    UpdateCodePage();
  } else if (const auto cp = DocumentCodePageWord(word, param)) {
    document_code_page_ = *cp;
    UpdateCodePage();
  }
}

void Core::Destination(std::string_view word, std::optional<int> param, bool starred) {
  DeliverText();
  Group& g = stack_.back();
  if (word == "fonttbl") {
    g.use.reading = Reading::kFontTable;
    // The font and colour tables are the core's own: the listener is not asked about them. The
    // font table reader starts from the document's code page.
    font_table_.emplace(document_code_page_);
    return;
  }
  if (word == "colortbl") {
    g.use.reading = Reading::kColorTable;
    // A new colour table replaces any earlier entries and components.
    colors_.clear();
    red_ = green_ = blue_ = -1;
    return;
  }
  if (const auto use = listener_.Destination(word, param, starred)) {
    g.use = *use;
    // The listener's use may switch to the document's code page, so the decoder is set again.
    UpdateCodePage();
    return;
  }
  const DestinationEntry* entry = FindDestination(word);
  // Only starred or tabled words reach here, so a word not in the table was starred and is
  // skipped. A table word is skipped only when its entry says so; otherwise the group keeps its
  // reading.
  if (entry != nullptr ? entry->skipped : starred) g.use.reading = Reading::kSkip;
}

}  // namespace qm::rtf
