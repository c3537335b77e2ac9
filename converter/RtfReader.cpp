// RTF reader: the visible text the reading core delivers, with the character formatting the
// model keeps.
#include "converter/RtfReader.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace qm::rtf {
namespace {

// The character formatting a group holds beside the core's state (which has the font).
struct Props {
  int half_points = 24;
  bool bold = false, italic = false, underline = false;
  int color = 0;  // index into the colour table; 0 = automatic
};

class RichTextReader : public Listener {
 public:
  // With text_out, only the visible text is kept (appended there) and no model is built.
  explicit RichTextReader(std::string_view rtf, std::string* text_out = nullptr)
      : core_(rtf, *this), text_out_(text_out) {}
  Document Run() {
    core_.Run();
    Flush();
    return std::move(doc_);
  }

 private:
  void Text(std::string_view utf8) override;
  void Word(std::string_view word, std::optional<int> param) override;
  void GroupOpened() override { props_.push_back(props_.back()); }
  void GroupClosing() override { Flush(); }
  void GroupClosed(const GroupUse&) override { props_.pop_back(); }

  void Flush();
  CharFormat Format() const;

  Core core_;
  std::vector<Props> props_ = std::vector<Props>(1);
  Document doc_;
  std::string* text_out_ = nullptr;
  std::string pending_;  // text not yet appended, in the current format
};

CharFormat RichTextReader::Format() const {
  const Props& s = props_.back();
  CharFormat f;
  if (const FontInfo* font = core_.Font(core_.FontNumber())) f.font = font->name;
  f.half_points = s.half_points;
  f.bold = s.bold;
  f.italic = s.italic;
  f.underline = s.underline;
  if (const auto color = core_.Color(s.color)) f.color = *color;
  return f;
}

void RichTextReader::Flush() {
  if (pending_.empty()) return;
  if (text_out_ != nullptr) {
    *text_out_ += pending_;
  } else {
    doc_.Append(pending_, Format());
  }
  pending_.clear();
}

void RichTextReader::Text(std::string_view utf8) {
  // Control bytes carry nothing visible, except a tab.
  for (char c : utf8)
    if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') pending_ += c;
}

void RichTextReader::Word(std::string_view w, std::optional<int> param) {
  Props& s = props_.back();
  const int p = param.value_or(1);
  const bool on = !param || *param != 0;
  if (w == "par" || w == "sect" || w == "page" || w == "row" || w == "nestrow") {
    pending_ += '\n';
  } else if (w == "line") {
    pending_ += kLineBreak;
  } else if (w == "cell" || w == "nestcell") {
    pending_ += '\t';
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
  } else if (w.size() > 2 && w.substr(0, 2) == "ul" && w.substr(0, 3) != "ulc") {
    Flush();
    s.underline = on;  // dotted, double, wave...: still underlined
  } else if (w == "fs") {
    Flush();
    if (param && *param > 0) s.half_points = std::min(*param, 3276);
  } else if (w == "cf") {
    Flush();
    s.color = std::max(0, p);
  } else if (w == "f") {
    Flush();  // the core changes the font next
  } else if (w == "plain") {
    Flush();
    s = Props{};
  }
}

// A blank's length in bytes at pos (U+00A0 counts), 0 for anything else.
std::size_t BlankAt(std::string_view s, std::size_t pos) {
  const char c = s[pos];
  if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') return 1;
  if (c == '\xC2' && pos + 1 < s.size() && s[pos + 1] == '\xA0') return 2;
  return 0;
}

std::size_t SkipBlanks(std::string_view s, std::size_t pos) {
  while (pos < s.size()) {
    const std::size_t n = BlankAt(s, pos);
    if (n == 0) break;
    pos += n;
  }
  return pos;
}

// Whether the next few characters other than blanks are the same from a and from b.
bool SameAhead(std::string_view a, std::size_t i, std::string_view b, std::size_t j,
               std::size_t& work) {
  constexpr int kSignature = 8;
  for (int n = 0; n < kSignature; ++n) {
    i = SkipBlanks(a, i);
    j = SkipBlanks(b, j);
    ++work;
    if (i >= a.size()) return n > 0;  // the end of the text: what there was matched
    if (j >= b.size() || a[i] != b[j]) return false;
    ++i;
    ++j;
  }
  return true;
}

// Where from `from` (within a window) the characters ahead in `other` at `at` begin again.
std::optional<std::size_t> FindAhead(std::string_view s, std::size_t from, std::string_view other,
                                     std::size_t at, std::size_t& work) {
  constexpr std::size_t kWindow = 4096;
  const std::size_t end = std::min(s.size(), from + kWindow);
  for (std::size_t k = from; k < end; ++k) {
    if (BlankAt(s, k) != 0) continue;
    if (SameAhead(other, at, s, k, work)) return k;
  }
  return std::nullopt;
}

}  // namespace

std::string BreakAsPlainText(std::string_view text, std::string_view plain) {
  std::string out;
  out.reserve(text.size() + text.size() / 64);
  // The work of looking ahead is bounded; past it, the rest is copied as it is.
  std::size_t work = 0;
  const std::size_t budget = 8 * (text.size() + plain.size()) + 65536;
  std::size_t i = 0, j = 0;
  bool matched_before = false;  // a character of both has been matched
  bool text_blank = false;      // a blank in text since the last matched character
  bool plain_break = false;     // a line end in plain since the last matched character
  auto take_plain = [&](std::size_t to) {
    for (; j < to && j < plain.size(); ++j)
      if (plain[j] == '\n' || plain[j] == '\r') plain_break = true;
  };
  while (i < text.size()) {
    const std::size_t blank = BlankAt(text, i);
    if (blank != 0) {
      out.append(text.substr(i, blank));
      i += blank;
      text_blank = true;
      continue;
    }
    if (work > budget || j >= plain.size()) break;
    take_plain(SkipBlanks(plain, j));
    if (j >= plain.size()) break;
    if (plain[j] != text[i]) {
      // Something one has and the other lacks: find where they agree again.
      if (const auto k = FindAhead(plain, j, text, i, work)) {
        take_plain(*k);
      } else if (const auto k2 = FindAhead(text, i, plain, j, work)) {
        out.append(text.substr(i, *k2 - i));
        i = *k2;
        text_blank = true;  // no break next to text that plain lacks
        continue;
      } else {
        break;
      }
    }
    if (matched_before && plain_break && !text_blank) out += '\n';
    out += text[i];
    ++i;
    ++j;
    matched_before = true;
    text_blank = plain_break = false;
  }
  out.append(text.substr(std::min(i, text.size())));
  return out;
}

Document ReadRtf(std::string_view rtf) {
  return RichTextReader(rtf).Run();
}

std::string RtfToText(std::string_view rtf) {
  // The same text as the model's PlainText(), without holding the model and a copy of its
  // text at once. The text is rarely longer than the RTF; capacity never written to costs
  // no memory pages.
  std::string text;
  text.reserve(rtf.size());
  RichTextReader(rtf, &text).Run();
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
