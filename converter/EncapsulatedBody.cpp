// De-encapsulation of HTML and plain text from RTF: one pass over the tokens with a bounded
// group stack; the \htmlrtf state and the current font belong to the group, as RTF's character
// properties do.
#include "converter/EncapsulatedBody.h"
#include "text/Utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "converter/ConvertError.h"
#include "converter/RtfReader.h"
#include "converter/RtfTokens.h"
#include "converter/TextCodec.h"

namespace qm::rtf {
namespace {

// Encapsulation is declared in the header: among this many tokens after \rtf1, where a nested
// group (the font table, say) counts as one.
constexpr int kHeaderTokens = 10;

// Destinations that never carry the original content.
constexpr std::array<std::string_view, 26> kSkipped = {
    "colortbl", "stylesheet", "info",      "pict",      "object",    "objdata",  "header",
    "headerl",  "headerr",    "headerf",   "footer",    "footerl",   "footerr",  "footerf",
    "footnote", "pntext",     "listtext",  "xe",        "tc",        "mhtmltag", "listtable",
    "revtbl",   "rsidtbl",    "themedata", "datastore", "nonshppict"};

bool IsSkipped(std::string_view word) {
  return std::find(kSkipped.begin(), kSkipped.end(), word) != kSkipped.end();
}

class Deencapsulator {
 public:
  Deencapsulator(std::string_view rtf, bool html) : tokens_(rtf), html_(html) {
    out_.reserve(rtf.size());
  }
  std::string Run();

 private:
  enum class Dest : std::uint8_t { kNormal, kTag, kSkip, kFontTable };
  struct State {
    Dest dest = Dest::kNormal;
    bool suppressed = false;  // \htmlrtf
    int font = -1;
    int uc = 1;
  };

  bool Copying() const {
    const State& s = stack_.back();
    return s.dest == Dest::kTag || (s.dest == Dest::kNormal && !s.suppressed);
  }
  void Word(std::string_view word, std::optional<int> param);
  void Symbol(char c);
  void Bytes(std::string_view bytes);
  void Append(std::string_view utf8);
  void Unicode(int value);
  void UpdateCodePage();

  Tokenizer tokens_;
  bool html_;
  std::string out_;
  std::vector<State> stack_;
  FallbackSkipper fallback_;
  text::ByteDecoder decoder_;
  std::uint32_t document_code_page_ = text::kCodePageWindows1252;
  int default_font_ = 0;
  std::map<int, FontInfo> fonts_;
  std::optional<FontTableReader> font_table_;
  bool star_ = false;  // the last token was \*
  char16_t high_surrogate_ = 0;
};

std::string Deencapsulator::Run() {
  Token t = tokens_.Next();
  if (t.kind != Token::Kind::kGroupOpen) throw ConvertError("The body is not valid RTF");
  t = tokens_.Next();
  if (t.kind != Token::Kind::kControlWord || t.text.substr(0, 3) != "rtf")
    throw ConvertError("The body is not valid RTF");
  stack_.push_back(State{});
  while (!stack_.empty()) {
    t = tokens_.Next();
    if (t.kind == Token::Kind::kEnd) break;  // cut short: keep what there is
    if (fallback_.Swallow(t)) continue;
    const bool star = star_;
    star_ = false;
    switch (t.kind) {
      case Token::Kind::kGroupOpen:
        if (stack_.size() >= kMaxGroupDepth)
          throw ConvertError("The RTF body nests groups too deeply");
        decoder_.Flush(out_);
        stack_.push_back(stack_.back());
        break;
      case Token::Kind::kGroupClose: {
        decoder_.Flush(out_);
        const Dest closing = stack_.back().dest;
        stack_.pop_back();
        if (closing == Dest::kFontTable && font_table_ &&
            (stack_.empty() || stack_.back().dest != Dest::kFontTable)) {
          font_table_->Finish();
          fonts_ = font_table_->Fonts();
          font_table_.reset();
        }
        if (!stack_.empty()) UpdateCodePage();
        break;
      }
      case Token::Kind::kControlWord:
        if (star && stack_.back().dest != Dest::kSkip) {
          stack_.back().dest = t.text == "htmltag" && html_ ? Dest::kTag : Dest::kSkip;
          if (stack_.back().dest == Dest::kTag) {
            decoder_.Flush(out_);
            UpdateCodePage();
          }
          break;
        }
        Word(t.text, t.param);
        break;
      case Token::Kind::kControlSymbol:
        if (t.symbol == '*') {
          star_ = true;
        } else {
          Symbol(t.symbol);
        }
        break;
      case Token::Kind::kHexByte:
        Bytes(std::string_view(reinterpret_cast<const char*>(&t.byte), 1));
        break;
      case Token::Kind::kText:
        Bytes(t.text);
        break;
      case Token::Kind::kBinary:
      case Token::Kind::kEnd:
        break;
    }
  }
  decoder_.Flush(out_);
  return std::move(out_);
}

void Deencapsulator::UpdateCodePage() {
  std::uint32_t cp = document_code_page_;
  const State& s = stack_.back();
  if (s.dest != Dest::kTag) {
    const auto font = fonts_.find(s.font >= 0 ? s.font : default_font_);
    if (font != fonts_.end() && font->second.code_page != 0) cp = font->second.code_page;
  }
  if (cp != decoder_.CodePage()) {
    decoder_.Flush(out_);
    decoder_.SetCodePage(cp);
  }
}

void Deencapsulator::Append(std::string_view utf8) {
  decoder_.Flush(out_);
  out_ += utf8;
}

void Deencapsulator::Bytes(std::string_view bytes) {
  State& s = stack_.back();
  if (s.dest == Dest::kFontTable) {
    if (font_table_) font_table_->Bytes(bytes);
    return;
  }
  if (!Copying()) return;
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b < 0x80 && !decoder_.Pending()) {
      out_ += c;
    } else {
      decoder_.Feed(b, out_);
    }
  }
}

void Deencapsulator::Unicode(int value) {
  const auto unit = static_cast<char16_t>(value < 0 ? value + 65536 : value);
  std::string utf8;
  utf8::AppendUtf16Unit(utf8, unit, high_surrogate_);
  Append(utf8);
}

void Deencapsulator::Symbol(char c) {
  if (stack_.back().dest == Dest::kFontTable) {
    if ((c == '\\' || c == '{' || c == '}') && font_table_)
      font_table_->Bytes(std::string_view(&c, 1));
    return;
  }
  if (!Copying()) return;
  switch (c) {
    case '\\':
    case '{':
    case '}':
      Append(std::string_view(&c, 1));
      break;
    case '~':
      Append("\u00A0");
      break;
    case '_':
      Append("\u00AD");
      break;
    case '\r':
    case '\n':
      Append("\r\n");  // a backslash before a line end is a paragraph mark
      break;
    case '\t':
      Append("\t");
      break;
    default:
      break;  // \- \: \|: nothing to copy
  }
}

void Deencapsulator::Word(std::string_view w, std::optional<int> param) {
  State& s = stack_.back();
  if (s.dest == Dest::kSkip) return;
  if (w == "u") {
    if (Copying()) Unicode(param.value_or(0));
    fallback_.Start(s.uc);
    return;
  }
  if (w == "uc") {
    s.uc = std::clamp(param.value_or(1), 0, 16);
    return;
  }
  if (s.dest == Dest::kFontTable) {
    if (w == "panose" || w == "falt" || IsSkipped(w)) {
      s.dest = Dest::kSkip;
    } else if (font_table_) {
      font_table_->Word(w, param);
    }
    return;
  }
  if (const auto cp = DocumentCodePageWord(w, param)) {
    document_code_page_ = *cp;
    UpdateCodePage();
    return;
  }
  if (w == "htmlrtf") {
    if (s.dest == Dest::kNormal) s.suppressed = param.value_or(1) != 0;
    return;
  }
  if (w == "f") {
    s.font = std::max(0, param.value_or(0));
    UpdateCodePage();
    return;
  }
  if (w == "deff") {
    default_font_ = std::max(0, param.value_or(0));
    UpdateCodePage();
    return;
  }
  if (w == "fonttbl") {
    s.dest = Dest::kFontTable;
    font_table_.emplace(document_code_page_);
    return;
  }
  if (w == "htmltag") {
    if (html_) {
      s.dest = Dest::kTag;
      UpdateCodePage();
    } else {
      s.dest = Dest::kSkip;
    }
    return;
  }
  if (IsSkipped(w)) {
    s.dest = Dest::kSkip;
    return;
  }
  if (!Copying()) return;
  if (w == "par") {
    Append("\r\n");
  } else if (w == "tab") {
    Append("\t");
  } else if (w == "lquote") {
    Append("\u2018");
  } else if (w == "rquote") {
    Append("\u2019");
  } else if (w == "ldblquote") {
    Append("\u201C");
  } else if (w == "rdblquote") {
    Append("\u201D");
  } else if (w == "bullet") {
    Append("\u2022");
  } else if (w == "endash") {
    Append("\u2013");
  } else if (w == "emdash") {
    Append("\u2014");
  } else if (!html_) {
    // Plain text has no tags to carry its line breaks and cells.
    if (w == "line" || w == "sect" || w == "page" || w == "row") {
      Append("\r\n");
    } else if (w == "cell") {
      Append("\t");
    }
  }
}

}  // namespace

Encapsulation FindEncapsulation(std::string_view rtf) {
  Tokenizer tokens(rtf);
  if (tokens.Next().kind != Token::Kind::kGroupOpen) return Encapsulation::kNone;
  const Token first = tokens.Next();
  if (first.kind != Token::Kind::kControlWord || first.text.substr(0, 3) != "rtf")
    return Encapsulation::kNone;
  int depth = 0;
  for (int counted = 0; counted < kHeaderTokens;) {
    const Token t = tokens.Next();
    switch (t.kind) {
      case Token::Kind::kEnd:
        return Encapsulation::kNone;
      case Token::Kind::kGroupOpen:
        if (depth++ == 0) ++counted;
        break;
      case Token::Kind::kGroupClose:
        if (depth == 0) return Encapsulation::kNone;
        --depth;
        break;
      case Token::Kind::kControlWord:
        if (depth != 0) break;
        ++counted;
        if (t.text == "fromhtml" && t.param.value_or(1) == 1) return Encapsulation::kHtml;
        if (t.text == "fromtext") return Encapsulation::kText;
        break;
      case Token::Kind::kText:
        if (depth == 0 && t.text.find_first_not_of(" \t") != std::string_view::npos)
          return Encapsulation::kNone;  // the body has begun
        break;
      default:
        if (depth == 0) ++counted;
        break;
    }
  }
  return Encapsulation::kNone;
}

std::string DeencapsulateHtml(std::string_view rtf) {
  return Deencapsulator(rtf, true).Run();
}

std::string DeencapsulateText(std::string_view rtf) {
  return Deencapsulator(rtf, false).Run();
}

}  // namespace qm::rtf
