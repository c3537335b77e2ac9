// The readable text of an HTML mail body: a single forward scan over the markup.
#include "mail/HtmlText.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "converter/TextCodec.h"
#include "text/AsciiCase.h"
#include "text/Utf8.h"

namespace qm::mail {

namespace {

// A numeric character reference to NUL or to a value outside Unicode shows as U+FFFD.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  // Only a zero code point is replaced here; every other value is passed unchanged to the UTF-8
  // writer.
  utf8::Append(out, cp == 0 ? char32_t{0xFFFD} : static_cast<char32_t>(cp));
}

// Numeric references to 128-159 mean the Windows-1252 characters there, as browsers read them.
constexpr std::array<std::uint16_t, 32> kC1AsWindows1252 = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// One named character reference: the name without '&' and ';', matched case-sensitively, and its
// code point.
struct NamedEntity {
  std::string_view name;
  std::uint32_t code_point;
};

// The entities mail bodies use; an unknown name stays as written.
constexpr NamedEntity kEntities[] = {
    {"amp", '&'},       {"lt", '<'},        {"gt", '>'},        {"quot", '"'},
    {"apos", '\''},     {"nbsp", 0xA0},     {"shy", 0xAD},      {"copy", 0xA9},
    {"reg", 0xAE},      {"trade", 0x2122},  {"hellip", 0x2026}, {"mdash", 0x2014},
    {"ndash", 0x2013},  {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"sbquo", 0x201A},
    {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"bdquo", 0x201E},  {"bull", 0x2022},
    {"middot", 0xB7},   {"euro", 0x20AC},   {"pound", 0xA3},    {"yen", 0xA5},
    {"cent", 0xA2},     {"sect", 0xA7},     {"para", 0xB6},     {"deg", 0xB0},
    {"plusmn", 0xB1},   {"times", 0xD7},    {"divide", 0xF7},   {"laquo", 0xAB},
    {"raquo", 0xBB},    {"iexcl", 0xA1},    {"iquest", 0xBF},   {"ordf", 0xAA},
    {"ordm", 0xBA},     {"sup1", 0xB9},     {"sup2", 0xB2},     {"sup3", 0xB3},
    {"frac12", 0xBD},   {"frac14", 0xBC},   {"frac34", 0xBE},   {"micro", 0xB5},
    {"Agrave", 0xC0},   {"Aacute", 0xC1},   {"Acirc", 0xC2},    {"Atilde", 0xC3},
    {"Auml", 0xC4},     {"Aring", 0xC5},    {"AElig", 0xC6},    {"Ccedil", 0xC7},
    {"Egrave", 0xC8},   {"Eacute", 0xC9},   {"Ecirc", 0xCA},    {"Euml", 0xCB},
    {"Igrave", 0xCC},   {"Iacute", 0xCD},   {"Icirc", 0xCE},    {"Iuml", 0xCF},
    {"Ntilde", 0xD1},   {"Ograve", 0xD2},   {"Oacute", 0xD3},   {"Ocirc", 0xD4},
    {"Otilde", 0xD5},   {"Ouml", 0xD6},     {"Oslash", 0xD8},   {"Ugrave", 0xD9},
    {"Uacute", 0xDA},   {"Ucirc", 0xDB},    {"Uuml", 0xDC},     {"Yacute", 0xDD},
    {"szlig", 0xDF},    {"agrave", 0xE0},   {"aacute", 0xE1},   {"acirc", 0xE2},
    {"atilde", 0xE3},   {"auml", 0xE4},     {"aring", 0xE5},    {"aelig", 0xE6},
    {"ccedil", 0xE7},   {"egrave", 0xE8},   {"eacute", 0xE9},   {"ecirc", 0xEA},
    {"euml", 0xEB},     {"igrave", 0xEC},   {"iacute", 0xED},   {"icirc", 0xEE},
    {"iuml", 0xEF},     {"ntilde", 0xF1},   {"ograve", 0xF2},   {"oacute", 0xF3},
    {"ocirc", 0xF4},    {"otilde", 0xF5},   {"ouml", 0xF6},     {"oslash", 0xF8},
    {"ugrave", 0xF9},   {"uacute", 0xFA},   {"ucirc", 0xFB},    {"uuml", 0xFC},
    {"yacute", 0xFD},   {"yuml", 0xFF},     {"OElig", 0x152},   {"oelig", 0x153},
    {"Scaron", 0x160},  {"scaron", 0x161},  {"zwnj", 0x200C},   {"zwj", 0x200D},
    {"lrm", 0x200E},    {"rlm", 0x200F},    {"ensp", 0x2002},   {"emsp", 0x2003},
    {"thinsp", 0x2009}, {"larr", 0x2190},   {"rarr", 0x2192},   {"uarr", 0x2191},
    {"darr", 0x2193},   {"dagger", 0x2020}, {"Dagger", 0x2021}, {"permil", 0x2030},
};

// Names browsers accept without the closing semicolon.
constexpr std::string_view kLegacyNames[] = {"amp", "lt", "gt", "quot", "nbsp"};

bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsHtmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
// Linear comparison against each name in turn; the lists passed to it are short.
bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (auto n : names)
    if (name == n) return true;
  return false;
}

// Holds a read cursor over the borrowed input and an output buffer. The input view must outlive
// the converter. `Run` is meant to be called once: the cursor and the output are never reset.
class Converter {
 public:
  explicit Converter(std::string_view html) : in_(html) {}

  // Each branch moves `i_` itself. A '<' that `TryTag` rejects falls through, so it is printed as
  // text. `Entity` always moves past at least the '&', so the loop always advances.
  std::string Run() {
    while (i_ < in_.size()) {
      const char c = in_[i_];
      if (c == '<' && TryTag()) continue;
      if (c == '&') {
        Entity();
        continue;
      }
      Character(c);
      ++i_;
    }
    return Tidy();
  }

 private:
  // Inside `<pre>`, characters are copied as they are, except line ends: a CR that is followed by
  // LF is dropped, and a lone CR becomes LF, so "a\r\nb" gives "a\nb". Outside `<pre>`, each run
  // of whitespace becomes one pending space.
  void Character(char c) {
    if (pre_depth_ > 0) {
      if (c == '\r') {
        if (i_ + 1 < in_.size() && in_[i_ + 1] == '\n') return;
        c = '\n';
      }
      out_ += c;
      return;
    }
    if (IsHtmlSpace(c)) {
      pending_space_ = true;
      return;
    }
    FlushSpace();
    out_ += c;
  }

  void Text(std::uint32_t code_point) {
    FlushSpace();
    AppendUtf8(out_, code_point);
  }

  // The pending space is written only between text on the same line. It is never written at the
  // very start, after a line break, or after a cell's tab, so "<td> x" gives "\tx".
  void FlushSpace() {
    if (pending_space_ && !out_.empty() && out_.back() != '\n' && out_.back() != '\t') out_ += ' ';
    pending_space_ = false;
  }

  // A `<br>` always adds a newline, even right after another one; `Tidy` later limits the run of
  // empty lines.
  void LineBreak() {
    out_ += '\n';
    pending_space_ = false;
  }

  // Starts a new line unless one was just started; `blank` asks for an empty line between.
  void Boundary(bool blank) {
    pending_space_ = false;
    if (out_.empty()) return;
    if (out_.back() != '\n') out_ += '\n';
    // For a blank line, a second newline is added only when the output does not already end in
    // two. For example, "a" becomes "a\n\n", while "a\n\n" stays as it is.
    if (blank && (out_.size() < 2 || out_[out_.size() - 2] != '\n')) out_ += '\n';
  }

  // Numeric references take an optional 'x' or 'X' and at most 8 digits, and the ';' is optional.
  // For example, "&#x41;" gives 'A' and the cursor moves past the ';'. "&#;" has no digits, so the
  // '&' is printed as text and the scan goes on at '#'.
  void Entity() {
    const std::size_t start = i_ + 1;
    std::size_t j = start;
    if (j < in_.size() && in_[j] == '#') {
      ++j;
      const bool hex = j < in_.size() && (in_[j] == 'x' || in_[j] == 'X');
      if (hex) ++j;
      const std::size_t digits_start = j;
      std::uint32_t value = 0;
      // Eight digits fit into 32 bits in either base. Any digits after the eighth are left in
      // place and are later printed as plain text.
      while (j < in_.size() && j - digits_start < 8) {
        const char d = in_[j];
        int digit;
        if (IsAsciiDigit(d))
          digit = d - '0';
        else if (hex && d >= 'a' && d <= 'f')
          digit = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F')
          digit = d - 'A' + 10;
        else
          break;
        value = value * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
        ++j;
      }
      if (j == digits_start) {
        Character('&');
        ++i_;
        return;
      }
      if (j < in_.size() && in_[j] == ';') ++j;
      // A value from 0x80 to 0x9F is replaced by the table entry at index value minus 0x80.
      if (value >= 0x80 && value <= 0x9F) value = kC1AsWindows1252[value - 0x80];
      Text(value);
      i_ = j;
      return;
    }
    // A name is up to 32 ASCII letters and digits. Without a ';', only the legacy names are looked
    // up, and only when the name ends exactly there: "&ampx" reads as the name "ampx" and stays as
    // written.
    while (j < in_.size() && j - start < 32 && (IsAsciiLetter(in_[j]) || IsAsciiDigit(in_[j])))
      ++j;
    const std::string_view name = in_.substr(start, j - start);
    const bool terminated = j < in_.size() && in_[j] == ';';
    if (!name.empty()) {
      bool legacy = false;
      for (auto l : kLegacyNames)
        legacy = legacy || name == l;
      if (terminated || legacy) {
        for (const auto& e : kEntities) {
          if (e.name != name) continue;
          // The soft hyphen is consumed, so its reference leaves no trace in the text.
          if (e.code_point != 0xAD) Text(e.code_point);  // soft hyphens only mark breaks
          i_ = terminated ? j + 1 : j;
          return;
        }
      }
    }
    // An unknown or unterminated reference prints only the '&'; the name that follows is then
    // scanned again as ordinary text.
    Character('&');
    ++i_;
  }

  // Reads a tag, comment or declaration at '<'; false when the '<' is plain text.
  bool TryTag() {
    const std::string_view rest = in_.substr(i_);
    // An unterminated comment swallows the rest of the input.
    if (rest.starts_with("<!--")) {
      const std::size_t end = in_.find("-->", i_ + 4);
      i_ = end == std::string_view::npos ? in_.size() : end + 3;
      return true;
    }
    if (rest.size() < 2) return false;
    const char next = rest[1];
    // Doctypes, CDATA sections and processing instructions are skipped up to the next '>',
    // whatever quotes they contain.
    if (next == '!' || next == '?') {
      const std::size_t end = in_.find('>', i_ + 2);
      i_ = end == std::string_view::npos ? in_.size() : end + 1;
      return true;
    }
    const bool closing = next == '/';
    std::size_t j = i_ + (closing ? 2 : 1);
    // A '<' or "</" that is not followed by a letter, as in "a < b", stays as text.
    if (j >= in_.size() || !IsAsciiLetter(in_[j])) return false;
    const std::size_t name_start = j;
    while (j < in_.size() && (IsAsciiLetter(in_[j]) || IsAsciiDigit(in_[j])))
      ++j;
    std::string name;
    for (std::size_t k = name_start; k < j; ++k)
      name += LowerAscii(in_[k]);
    // Attributes up to the closing '>', honouring quoted values.
    const std::size_t attributes_start = j;
    // A quote opens a value only right after '=' (spaces are skipped when checking), so a '>'
    // inside "title='a>b'" does not end the tag. An apostrophe inside an unquoted value does not
    // open one.
    char quote = 0;
    char previous = 0;
    while (j < in_.size()) {
      const char c = in_[j];
      if (quote) {
        if (c == quote) quote = 0;
      } else if ((c == '"' || c == '\'') && previous == '=') {
        quote = c;
      } else if (c == '>') {
        break;
      }
      if (!IsHtmlSpace(c)) previous = c;
      ++j;
    }
    const std::string_view attributes = in_.substr(attributes_start, j - attributes_start);
    // A tag that is never closed with '>' takes the rest of the input.
    i_ = j < in_.size() ? j + 1 : in_.size();
    Element(name, closing, attributes);
    return true;
  }

  // Skips everything up to the element's end tag (or to the end of the input).
  void SkipContent(std::string_view name) {
    std::size_t j = i_;
    while ((j = in_.find("</", j)) != std::string_view::npos) {
      const std::size_t name_start = j + 2;
      if (EqualsIgnoreCase(in_.substr(name_start, name.size()), name)) {
        const std::size_t after = name_start + name.size();
        if (after >= in_.size() || !IsAsciiLetter(in_[after])) {
          const std::size_t end = in_.find('>', after);
          i_ = end == std::string_view::npos ? in_.size() : end + 1;
          return;
        }
      }
      j = name_start;
    }
    i_ = in_.size();
  }

  void Element(const std::string& name, bool closing, std::string_view attributes) {
    // These elements hide their content from the text, unless the start tag closes itself with
    // "/".
    if (!closing && OneOf(name, {"script", "style", "title", "noscript", "template"})) {
      if (!attributes.ends_with("/")) SkipContent(name);
      return;
    }
    if (name == "br") {
      LineBreak();
    } else if (name == "p") {
      // Word's paragraphs carry no spacing of their own; empty ones hold the blank lines.
      Boundary(!closing && !ContainsIgnoreCase(attributes, "class=mso") &&
               !ContainsIgnoreCase(attributes, "class=\"mso"));
    } else if (name == "pre") {
      Boundary(false);
      if (closing) {
        // `pre_depth_` counts nested `<pre>` elements, so the text stays preformatted until the
        // outermost one closes; a stray `</pre>` cannot make it negative.
        if (pre_depth_ > 0) --pre_depth_;
      } else {
        ++pre_depth_;
      }
    } else if (OneOf(name, {"h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "dl", "table",
                            "blockquote"})) {
      Boundary(false);
    } else if (OneOf(name, {"div",    "tr",     "dt",      "dd",     "section",    "article",
                            "header", "footer", "address", "center", "form",       "fieldset",
                            "nav",    "aside",  "main",    "figure", "figcaption", "caption",
                            "hr",     "body",   "html"})) {
      Boundary(false);
    } else if (name == "li") {
      Boundary(false);
      if (!closing) {
        // Each list item starts its own line with a bullet and a space, written directly, so a
        // pending space cannot double it.
        Text(0x2022);
        out_ += ' ';
      }
    } else if ((name == "td" || name == "th") && !closing) {
      pending_space_ = false;
      // A cell that does not start a line is separated from the one before by one tab; a pending
      // space is dropped in favour of the tab.
      if (!out_.empty() && out_.back() != '\n' && out_.back() != '\t') out_ += '\t';
    }
  }

  // Trailing blanks of each line go, at most one empty line in a row, none at either end.
  std::string Tidy() const {
    std::string text;
    text.reserve(out_.size());
    // Before each newline, trailing spaces and tabs are removed. A newline is dropped when nothing
    // has been written yet, or when it would make a third in a row.
    for (char c : out_) {
      if (c == '\n') {
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
          text.pop_back();
        if (text.empty() || text.ends_with("\n\n")) continue;
      }
      text += c;
    }
    // Trailing newlines and blanks are removed, so the text never ends with an empty line.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t'))
      text.pop_back();
    return text;
  }

  std::string_view in_;
  std::size_t i_ = 0;
  std::string out_;
  bool pending_space_ = false;
  // The number of `<pre>` elements currently open; while it is positive, `Character` copies
  // whitespace as it is.
  int pre_depth_ = 0;
};

}  // namespace

// A fresh converter is used for each call, so calls share no state.
std::string HtmlToText(std::string_view html) {
  return Converter(html).Run();
}

}  // namespace qm::mail
