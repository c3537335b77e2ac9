// De-encapsulation of HTML and plain text from RTF: a listener of the reading core; the
// \htmlrtf state belongs to the group, as RTF's character properties do.
#include "converter/EncapsulatedBody.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "converter/RtfCore.h"
#include "converter/RtfTokens.h"

namespace qm::rtf {
namespace {

// Encapsulation is declared in the header: among this many tokens after \rtf1, where a nested
// group (the font table, say) counts as one.
constexpr int kHeaderTokens = 10;

// The mark of a group in \*\htmltag: tag text, copied whatever \htmlrtf says, its bytes in
// the document's code page.
constexpr std::uint8_t kTag = 1;

class Deencapsulator : public Listener {
 public:
  Deencapsulator(std::string_view rtf, bool html) : core_(rtf, *this), html_(html) {
    out_.reserve(rtf.size());
  }
  std::string Run() {
    core_.Run();
    return std::move(out_);
  }

 private:
  bool Copying() const { return core_.Use().mark == kTag || !suppressed_.back(); }
  void Text(std::string_view utf8) override {
    if (Copying()) out_ += utf8;
  }
  void Word(std::string_view word, std::optional<int> param) override;
  std::optional<GroupUse> Destination(std::string_view word, std::optional<int> param,
                                      bool starred) override;
  void GroupOpened() override { suppressed_.push_back(suppressed_.back()); }
  void GroupClosed(const GroupUse&) override { suppressed_.pop_back(); }

  Core core_;
  bool html_;
  std::string out_;
  std::vector<bool> suppressed_ = std::vector<bool>(1, false);  // \htmlrtf, per group
};

std::optional<GroupUse> Deencapsulator::Destination(std::string_view word,
                                                    std::optional<int> /*param*/,
                                                    bool /*starred*/) {
  if (word == "htmltag" && html_)
    return GroupUse{.reading = Reading::kText, .mark = kTag, .document_code_page = true};
  // The list markers Outlook writes for its own rendering are no part of the original.
  if (word == "listtext" || word == "pntext") return GroupUse{.reading = Reading::kSkip};
  return std::nullopt;
}

void Deencapsulator::Word(std::string_view w, std::optional<int> param) {
  if (w == "htmlrtf") {
    if (core_.Use().mark != kTag) suppressed_.back() = param.value_or(1) != 0;
    return;
  }
  if (!Copying()) return;
  if (w == "par" || w == "line") {
    // Line ends of the original text, which a <pre> block shows as they are.
    out_ += "\r\n";
  } else if (!html_) {
    // Plain text has no tags to carry its breaks and cells.
    if (w == "sect" || w == "page" || w == "row") {
      out_ += "\r\n";
    } else if (w == "cell") {
      out_ += '\t';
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
