// RTF reader: visible text outside destinations, code pages of the document and its fonts,
// Unicode escapes with their fallbacks, and the character formatting the model keeps.
#include "converter/RtfReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_set>
#include <vector>

#include "converter/ConvertError.h"
#include "converter/RtfTokens.h"
#include "converter/TextCodec.h"
#include "text/Utf8.h"

namespace qm::rtf {
namespace {

enum class Destination : std::uint8_t { kText, kSkip, kFontTable, kColorTable };

struct GroupState {
  Destination dest = Destination::kText;
  int font = -1;  // font number; -1 = the default font
  int half_points = 24;
  bool bold = false, italic = false, underline = false;
  int color = 0;  // index into the colour table; 0 = automatic
  int uc = 1;     // fallback characters after \uN
};

struct FontInfo {
  std::string name;
  std::uint32_t code_page = 0;  // 0: the document's
};

// Destinations that never hold body text (starred ones are skipped anyway).
constexpr std::array<std::string_view, 62> kSkippedDestinations = {"stylesheet",
                                                                   "info",
                                                                   "pict",
                                                                   "object",
                                                                   "header",
                                                                   "footer",
                                                                   "headerl",
                                                                   "headerr",
                                                                   "headerf",
                                                                   "footerl",
                                                                   "footerr",
                                                                   "footerf",
                                                                   "footnote",
                                                                   "fldinst",
                                                                   "xe",
                                                                   "tc",
                                                                   "txe",
                                                                   "rxe",
                                                                   "bkmkstart",
                                                                   "bkmkend",
                                                                   "listtable",
                                                                   "listoverridetable",
                                                                   "revtbl",
                                                                   "rsidtbl",
                                                                   "generator",
                                                                   "themedata",
                                                                   "colorschememapping",
                                                                   "latentstyles",
                                                                   "datastore",
                                                                   "xmlnsdecl",
                                                                   "filetbl",
                                                                   "pgdsctbl",
                                                                   "mmathPr",
                                                                   "nonshppict",
                                                                   "shpinst",
                                                                   "sp",
                                                                   "sn",
                                                                   "sv",
                                                                   "template",
                                                                   "userprops",
                                                                   "docvar",
                                                                   "author",
                                                                   "operator",
                                                                   "title",
                                                                   "subject",
                                                                   "keywords",
                                                                   "comment",
                                                                   "doccomm",
                                                                   "company",
                                                                   "creatim",
                                                                   "revtim",
                                                                   "printim",
                                                                   "buptim",
                                                                   "objdata",
                                                                   "objclass",
                                                                   "objname",
                                                                   "ftnsep",
                                                                   "ftnsepc",
                                                                   "ftncn",
                                                                   "aftnsep",
                                                                   "aftnsepc",
                                                                   "aftncn"};

bool IsSkippedDestination(std::string_view word) {
  static const std::unordered_set<std::string_view> kSet(kSkippedDestinations.begin(),
                                                         kSkippedDestinations.end());
  return kSet.count(word) != 0;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Reader {
 public:
  // With text_out, only the visible text is kept (appended there) and no model is built.
  explicit Reader(std::string_view rtf, std::string* text_out = nullptr)
      : in_(rtf), text_out_(text_out) {}
  Document Run();

 private:
  void ControlWord(std::string_view word, std::optional<int> param);
  void ControlSymbol(char c);
  void Byte(std::uint8_t b);  // one character byte of the current destination
  void Unicode(int value);
  void Text(std::string_view utf8);
  void Flush();
  void OpenGroup();
  void CloseGroup();
  void UpdateCodePage();
  void FinishFontEntry();
  CharFormat Format() const;
  GroupState& State() { return stack_.back(); }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::vector<GroupState> stack_;
  Document doc_;
  std::string* text_out_ = nullptr;
  std::string pending_;  // decoded text not yet appended, in the current format
  text::ByteDecoder decoder_;
  std::uint32_t document_code_page_ = text::kCodePageWindows1252;
  int default_font_ = 0;
  std::map<int, FontInfo> fonts_;
  std::vector<std::optional<std::uint32_t>> colors_;
  int skip_ = 0;  // fallback characters still to drop after \uN
  char16_t high_surrogate_ = 0;
  // Font table entry being read.
  int entry_font_ = -1;
  std::uint32_t entry_code_page_ = 0;
  std::string entry_name_;
  // Colour table entry being read.
  int red_ = -1, green_ = -1, blue_ = -1;
};

Document Reader::Run() {
  if (in_.substr(0, 5) != "{\\rtf") throw ConvertError("The body is not valid RTF");
  while (pos_ < in_.size()) {
    const char c = in_[pos_++];
    switch (c) {
      case '{':
        OpenGroup();
        break;
      case '}':
        CloseGroup();
        if (stack_.empty()) {
          Flush();
          return std::move(doc_);
        }
        break;
      case '\\': {
        if (pos_ >= in_.size()) break;
        const char n = in_[pos_];
        if ((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z')) {
          const std::size_t start = pos_;
          while (pos_ < in_.size() &&
                 ((in_[pos_] >= 'a' && in_[pos_] <= 'z') || (in_[pos_] >= 'A' && in_[pos_] <= 'Z')))
            ++pos_;
          const std::string_view word = in_.substr(start, pos_ - start);
          std::optional<int> param;
          bool negative = false;
          if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() &&
              in_[pos_ + 1] >= '0' && in_[pos_ + 1] <= '9') {
            negative = true;
            ++pos_;
          }
          if (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') {
            std::int64_t v = 0;
            while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') {
              if (v < 100000000000) v = v * 10 + (in_[pos_] - '0');
              ++pos_;
            }
            v = std::min<std::int64_t>(v, INT32_MAX);
            param = static_cast<int>(negative ? -v : v);
          }
          if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
          ControlWord(word, param);
        } else {
          ++pos_;
          ControlSymbol(n);
        }
        break;
      }
      case '\r':
      case '\n':
        break;
      default: {
        if (skip_ > 0) {
          --skip_;
          break;
        }
        // Plain ASCII text and skipped destinations go in one step up to the next special byte.
        const Destination dest = stack_.empty() ? Destination::kSkip : State().dest;
        const auto uc = static_cast<unsigned char>(c);
        if (dest == Destination::kSkip ||
            (dest == Destination::kText && uc >= 0x20 && uc < 0x80 && !decoder_.Pending())) {
          std::size_t end = pos_;
          while (end < in_.size()) {
            const auto d = static_cast<unsigned char>(in_[end]);
            if (d == '\\' || d == '{' || d == '}' || d == '\r' || d == '\n' ||
                (dest == Destination::kText && (d < 0x20 || d >= 0x80)))
              break;
            ++end;
          }
          if (dest == Destination::kText) pending_.append(in_.substr(pos_ - 1, end - pos_ + 1));
          pos_ = end;
          break;
        }
        Byte(uc);
        break;
      }
    }
  }
  // A document cut short keeps what it had: the body ends without its closing braces.
  Flush();
  return std::move(doc_);
}

void Reader::OpenGroup() {
  if (stack_.size() >= kMaxGroupDepth) throw ConvertError("The RTF body nests groups too deeply");
  Flush();
  skip_ = 0;
  stack_.push_back(stack_.empty() ? GroupState{} : stack_.back());
}

void Reader::CloseGroup() {
  Flush();
  skip_ = 0;
  if (stack_.empty()) return;
  const Destination closing = stack_.back().dest;
  stack_.pop_back();
  if (closing == Destination::kFontTable && !entry_name_.empty()) FinishFontEntry();
  if (!stack_.empty()) UpdateCodePage();
}

CharFormat Reader::Format() const {
  const GroupState& s = stack_.back();
  CharFormat f;
  const auto font = fonts_.find(s.font >= 0 ? s.font : default_font_);
  if (font != fonts_.end()) f.font = font->second.name;
  f.half_points = s.half_points;
  f.bold = s.bold;
  f.italic = s.italic;
  f.underline = s.underline;
  if (s.color > 0 && static_cast<std::size_t>(s.color) < colors_.size() && colors_[s.color])
    f.color = *colors_[s.color];
  return f;
}

void Reader::Flush() {
  decoder_.Flush(pending_);
  if (pending_.empty() || stack_.empty()) return;
  if (text_out_ != nullptr) {
    *text_out_ += pending_;
  } else {
    doc_.Append(pending_, Format());
  }
  pending_.clear();
}

void Reader::UpdateCodePage() {
  std::uint32_t cp = document_code_page_;
  const auto font = fonts_.find(stack_.back().font >= 0 ? stack_.back().font : default_font_);
  if (font != fonts_.end() && font->second.code_page != 0) cp = font->second.code_page;
  if (cp != decoder_.CodePage()) {
    decoder_.Flush(pending_);
    decoder_.SetCodePage(cp);
  }
}

void Reader::FinishFontEntry() {
  std::string name;
  text::ByteDecoder d(entry_code_page_ != 0 ? entry_code_page_ : document_code_page_);
  for (char c : entry_name_)
    d.Feed(static_cast<std::uint8_t>(c), name);
  d.Flush(name);
  while (!name.empty() && (name.back() == ' ' || name.back() == ';'))
    name.pop_back();
  while (!name.empty() && name.front() == ' ')
    name.erase(0, 1);
  if (entry_font_ >= 0) fonts_[entry_font_] = FontInfo{name, entry_code_page_};
  entry_name_.clear();
  entry_code_page_ = 0;
}

void Reader::Text(std::string_view utf8) {
  if (stack_.empty() || State().dest != Destination::kText) return;
  decoder_.Flush(pending_);
  pending_ += utf8;
}

void Reader::Byte(std::uint8_t b) {
  if (stack_.empty()) return;
  switch (State().dest) {
    case Destination::kText:
      if (b < 0x20) {
        if (b == '\t') Text("\t");
        return;  // other control bytes carry nothing visible
      }
      decoder_.Feed(b, pending_);
      return;
    case Destination::kFontTable:
      if (b == ';') {
        FinishFontEntry();
      } else {
        entry_name_ += static_cast<char>(b);
      }
      return;
    case Destination::kColorTable:
      if (b == ';') {
        colors_.push_back(rtf::ColorTableEntry(red_, green_, blue_));
        red_ = green_ = blue_ = -1;
      }
      return;
    case Destination::kSkip:
      return;
  }
}

void Reader::Unicode(int value) {
  const auto unit = static_cast<char16_t>(value < 0 ? value + 65536 : value);
  std::string utf8;
  utf8::AppendUtf16Unit(utf8, unit, high_surrogate_);
  if (State().dest == Destination::kFontTable) {
    entry_name_ += utf8;  // font names are otherwise decoded as bytes; close enough for names
  } else {
    Text(utf8);
  }
}

void Reader::ControlSymbol(char c) {
  if (stack_.empty()) return;
  if (c == '\'') {
    if (pos_ + 2 > in_.size()) {
      pos_ = in_.size();
      return;
    }
    const int hi = HexDigit(in_[pos_]);
    const int lo = HexDigit(in_[pos_ + 1]);
    pos_ += 2;
    if (hi < 0 || lo < 0) return;
    if (skip_ > 0) {
      --skip_;
      return;
    }
    Byte(static_cast<std::uint8_t>(hi * 16 + lo));
    return;
  }
  if (skip_ > 0) {
    --skip_;
    return;
  }
  switch (c) {
    case '*':
      State().dest = Destination::kSkip;
      break;
    case '\\':
    case '{':
    case '}':
      Byte(static_cast<std::uint8_t>(c));
      break;
    case '~':
      Text("\u00A0");
      break;
    case '_':
      Text("\u2011");
      break;
    case '\r':
    case '\n':
      Text("\n");
      break;
    case '\t':
      Text("\t");
      break;
    default:
      break;  // \- optional hyphen, \: index separator, \| formula: nothing to show
  }
}

void Reader::ControlWord(std::string_view w, std::optional<int> param) {
  if (stack_.empty()) return;
  // \bin carries raw bytes that must not be read as RTF, in any destination.
  if (w == "bin") {
    const auto n = static_cast<std::size_t>(std::max(0, param.value_or(0)));
    pos_ += std::min(n, in_.size() - pos_);
    return;
  }
  if (skip_ > 0) {
    --skip_;
    return;
  }
  GroupState& s = State();
  const int p = param.value_or(1);
  const bool on = !param || *param != 0;

  if (s.dest == Destination::kSkip) return;
  if (w == "u") {
    Unicode(p);
    skip_ = s.uc;
    return;
  }
  if (w == "uc") {
    s.uc = std::clamp(p, 0, 16);
    return;
  }
  if (s.dest == Destination::kFontTable) {
    if (w == "f") {
      if (!entry_name_.empty()) FinishFontEntry();
      entry_font_ = p;
      entry_code_page_ = 0;
    } else if (w == "fcharset") {
      if (entry_code_page_ == 0) entry_code_page_ = text::CodePageFromRtfCharset(p);
    } else if (w == "cpg") {
      if (text::IsSupportedCodePage(static_cast<std::uint32_t>(p)))
        entry_code_page_ = static_cast<std::uint32_t>(p);
    } else if (IsSkippedDestination(w) || w == "panose" || w == "falt") {
      s.dest = Destination::kSkip;
    }
    return;
  }
  if (s.dest == Destination::kColorTable) {
    if (w == "red") red_ = p;
    if (w == "green") green_ = p;
    if (w == "blue") blue_ = p;
    return;
  }

  // Body text and formatting.
  if (w == "par" || w == "sect" || w == "page" || w == "row") {
    Text("\n");
  } else if (w == "line") {
    Text(kLineBreak);
  } else if (w == "tab" || w == "cell" || w == "nestcell") {
    Text("\t");
  } else if (w == "emdash") {
    Text("\u2014");
  } else if (w == "endash") {
    Text("\u2013");
  } else if (w == "bullet") {
    Text("\u2022");
  } else if (w == "lquote") {
    Text("\u2018");
  } else if (w == "rquote") {
    Text("\u2019");
  } else if (w == "ldblquote") {
    Text("\u201C");
  } else if (w == "rdblquote") {
    Text("\u201D");
  } else if (w == "emspace") {
    Text("\u2003");
  } else if (w == "enspace") {
    Text("\u2002");
  } else if (w == "qmspace") {
    Text("\u2005");
  } else if (w == "b") {
    Flush();
    s.bold = on;
  } else if (w == "i") {
    Flush();
    s.italic = on;
  } else if (w == "ul") {
    Flush();
    s.underline = on;
  } else if (w == "ulnone") {
    Flush();
    s.underline = false;
  } else if (w.size() > 2 && w.substr(0, 2) == "ul" && w != "ulc" && w.substr(0, 3) != "ulc") {
    Flush();
    s.underline = on;  // dotted, double, wave...: still underlined
  } else if (w == "fs") {
    Flush();
    if (param && *param > 0) s.half_points = std::min(*param, 3276);
  } else if (w == "cf") {
    Flush();
    s.color = std::max(0, p);
  } else if (w == "f") {
    Flush();
    s.font = std::max(0, p);
    UpdateCodePage();
  } else if (w == "plain") {
    Flush();
    s.font = -1;
    s.half_points = 24;
    s.bold = s.italic = s.underline = false;
    s.color = 0;
    UpdateCodePage();
  } else if (w == "deff") {
    default_font_ = std::max(0, p);
  } else if (w == "ansicpg") {
    if (param && text::IsSupportedCodePage(static_cast<std::uint32_t>(*param)))
      document_code_page_ = static_cast<std::uint32_t>(*param);
    UpdateCodePage();
  } else if (w == "ansi") {
    document_code_page_ = text::kCodePageWindows1252;
    UpdateCodePage();
  } else if (w == "mac") {
    document_code_page_ = 10000;
    UpdateCodePage();
  } else if (w == "pc") {
    document_code_page_ = 437;
    UpdateCodePage();
  } else if (w == "pca") {
    document_code_page_ = 850;
    UpdateCodePage();
  } else if (w == "fonttbl") {
    Flush();
    s.dest = Destination::kFontTable;
    entry_font_ = -1;
    entry_name_.clear();
  } else if (w == "colortbl") {
    Flush();
    s.dest = Destination::kColorTable;
    colors_.clear();
    red_ = green_ = blue_ = -1;
  } else if (IsSkippedDestination(w)) {
    Flush();
    s.dest = Destination::kSkip;
  }
}

}  // namespace

Document ReadRtf(std::string_view rtf) {
  return Reader(rtf).Run();
}

std::string RtfToText(std::string_view rtf) {
  // The same text as the model's PlainText(), without holding the model and a copy of its
  // text at once. The text is rarely longer than the RTF; capacity never written to costs
  // no memory pages.
  std::string text;
  text.reserve(rtf.size());
  Reader(rtf, &text).Run();
  // Line breaks inside paragraphs are new lines in plain text (compacted in place).
  std::size_t write = text.find(kLineBreak);
  if (write == std::string::npos) return text;
  std::size_t read = write;
  while (read < text.size()) {  // text[read] starts a line break here
    text[write++] = '\n';
    read += kLineBreak.size();
    const std::size_t next = std::min(text.find(kLineBreak, read), text.size());
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(read),
              text.begin() + static_cast<std::ptrdiff_t>(next),
              text.begin() + static_cast<std::ptrdiff_t>(write));
    write += next - read;
    read = next;
  }
  text.resize(write);
  return text;
}

}  // namespace qm::rtf
