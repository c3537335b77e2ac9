// The reading core, once for all readers: what a listener is told for each kind of input.
#include "converter/RtfCore.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "converter/ConvertError.h"

namespace qm::rtf {
namespace {

// Writes what it is told as a transcript: text as it is, <word> or <word=N>, { and } for
// groups, [raw] and [bin:N] for a picture's bytes (it reads \pict raw, as a picture reader
// would).
class Transcript : public Listener {
 public:
  // The transcript of listener calls, in order.
  std::string out;
  void Text(std::string_view utf8) override { out += utf8; }
  void Raw(std::string_view bytes) override { out += "[" + std::string(bytes) + "]"; }
  void Binary(std::string_view bytes) override {
    out += "[bin:" + std::to_string(bytes.size()) + "]";
  }
  void Word(std::string_view word, std::optional<int> param) override {
    out += "<" + std::string(word) + (param ? "=" + std::to_string(*param) : "") + ">";
  }
  // Only \pict is read raw, with mark 1; every other destination is left to the core's table.
  std::optional<GroupUse> Destination(std::string_view word, std::optional<int>, bool) override {
    if (word == "pict") return GroupUse{.reading = Reading::kRaw, .mark = 1};
    return std::nullopt;
  }
  // Braces come only from groups the core opens and closes itself; the document's group gives
  // none.
  void GroupOpened() override { out += "{"; }
  void GroupClosed(const GroupUse&) override { out += "}"; }
};

// One fresh core and listener per input; ConvertError from Run propagates to the caller.
std::string Read(std::string_view rtf) {
  Transcript t;
  Core core(rtf, t);
  core.Run();
  return t.out;
}

// Each case is an input and the exact transcript its listener must write, so both the core's text
// and what it passes on are checked.
TEST(RtfCore, TellsItsListenerWhatTheDocumentSays) {
  const struct {
    std::string_view name, rtf, transcript;
  } cases[] = {
      // Tokens.
      {"words, parameters and their delimiting space", "{\\rtf1 \\b\\fs-20 x\\i0  y\\li12x}",
       "<b><fs=-20>x<i=0> y<li=12>x"},
      {"line ends in the source are nothing; after a backslash a paragraph",
       "{\\rtf1 a\r\nb\\\r\nc}", "ab<par>c"},
      {"escaped and special symbols", "{\\rtf1 \\\\\\{\\}\\~\\_\\-\\:\\|}",
       "\\{}\u00A0\u2011\u00AD"},
      {"words that stand for characters",
       "{\\rtf1 \\tab\\emdash\\endash\\bullet\\lquote\\rquote"
       "\\ldblquote\\rdblquote\\emspace\\enspace\\qmspace\\zwj\\zwnj}",
       "\t\u2014\u2013\u2022\u2018\u2019\u201C\u201D\u2003\u2002\u2005\u200D\u200C"},
      // Groups and destinations.
      {"groups", "{\\rtf1 a{b{c}}d}", "a{b{c}}d"},
      {"an unknown starred destination is skipped, its groups too",
       "{\\rtf1 a{\\*\\foo b{c}\\par}d}", "a{{}}d"},
      {"an unknown word is no destination", "{\\rtf1 {\\foo b}}", "{<foo>b}"},
      {"a destination whose text is not shown", "{\\rtf1 {\\info{\\title t}}{\\header h}x}",
       "{{}}{}x"},
      {"a starred destination that holds shown content is read",
       "{\\rtf1 {\\*\\shppict{\\pict\\pngblip 8950}}{\\nonshppict{\\pict 00}}}",
       "{{<pngblip>[8950]}}{{}}"},
      {"a nested table's fallback for other readers is skipped, its row properties read",
       "{\\rtf1 a\\nestcell{\\*\\nesttableprops\\trowd\\nestrow}{\\nonesttables\\par}b}",
       "a<nestcell>{<trowd><nestrow>}{}b"},
      {"a field's instruction is skipped, its result read",
       "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}}", "{{}{link}}"},
      {"a list item's text is read", "{\\rtf1 {\\listtext 1.\\tab}x}", "{1.\t}x"},
      // Unicode escapes and their fallbacks.
      {"one fallback character by default", "{\\rtf1 \\u8364?x}", "\u20ACx"},
      {"no fallback after \\uc0", "{\\rtf1 \\uc0\\u8364 x}", "\u20ACx"},
      {"two fallback characters after \\uc2", "{\\rtf1 \\uc2\\u8364 EUx}", "\u20ACx"},
      {"the fallback counts a hex escape as one", "{\\rtf1 \\uc2\\u8364\\'80\\'81x}", "\u20ACx"},
      {"the fallback counts a word and a symbol as one", "{\\rtf1 \\uc2\\u8364\\b\\~x}", "\u20ACx"},
      {"the fallback ends in the middle of a text", "{\\rtf1 \\u8364 abc}", "\u20ACbc"},
      {"the fallback ends at a group", "{\\rtf1 \\uc3\\u8364{x}y}", "\u20AC{x}y"},
      {"\\uc belongs to the group", "{\\rtf1 {\\uc2 a}\\u8364?x}", "{a}\u20ACx"},
      {"negative values and surrogate pairs", "{\\rtf1 \\u-10179?\\u-8637?\\u-4064?}",
       "\U0001F643\uF020"},
      {"\\u without a number is nothing", "{\\rtf1 \\u x}", "x"},
      // Code pages.
      {"the document's code page", "{\\rtf1\\ansi\\ansicpg1251 \\'c0}",
       "<ansi><ansicpg=1251>\u0410"},
      {"the font's character set, double-byte characters over two escapes",
       "{\\rtf1{\\fonttbl{\\f0\\fcharset128 Mincho;}{\\f1\\fcharset161 Greek;}}"
       "\\f0\\'93\\'fa\\f1\\'e1{\\f0\\'96\\'7b}\\'e2}",
       "{{}{}}<f=0>\u65E5<f=1>\u03B1{<f=0>\u672C}\u03B2"},
      {"\\cpg over the character set; \\plain back to the default font",
       "{\\rtf1\\deff1{\\fonttbl{\\f0\\fcharset0\\cpg1253 G;}{\\f1\\fcharset204 C;}}"
       "\\f0\\'e1\\plain\\'e1}",
       "<deff=1>{{}{}}<f=0>\u03B1<plain>\u0431"},
      {"a lead byte without its trail ends as a replacement",
       "{\\rtf1{\\fonttbl{\\f0\\fcharset128 M;}}\\f0\\'93}", "{{}}<f=0>\uFFFD"},
      // Binary data.
      {"binary data is no text", "{\\rtf1 a\\bin3 {}}b}", "ab"},
      {"binary data goes to a destination read raw", "{\\rtf1 {\\pict\\bin2 }{}x}", "{[bin:2]}x"},
      {"binary data longer than the document", "{\\rtf1 {\\pict\\bin99 ab", "{[bin:2]}"},
      // Unbalanced braces.
      {"text after the document is ignored", "{\\rtf1 a}b}c", "a"},
      {"a document cut short closes its groups in order", "{\\rtf1 a{b{c", "a{b{c}}"},
  };
  // The try keeps a throwing case from stopping the loop, reporting it by name while the remaining
  // cases still run.
  for (const auto& c : cases) {
    try {
      EXPECT_EQ(Read(c.rtf), c.transcript) << c.name;
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
    }
  }
}

// Checks the tables the core keeps once Run has ended, as well as what the listener was shown
// meanwhile.
TEST(RtfCore, KeepsTheFontAndColourTables) {
  Transcript t;
  Core core(
      "{\\rtf1\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times{\\*\\panose 02}{\\*\\falt T};}"
      "{\\f2\\fcharset128 \\'82\\'6c\\'82\\'72 \\u26126?;}}"
      "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue300;}\\f2 x}",
      t);
  core.Run();
  ASSERT_NE(core.Font(0), nullptr);
  EXPECT_EQ(core.Font(0)->name, "Times");
  EXPECT_EQ(core.Font(0)->family, "roman");
  ASSERT_NE(core.Font(2), nullptr);
  EXPECT_EQ(core.Font(2)->name, "\uFF2D\uFF33 \u660E");  // bytes and \u in one name
  // From \fcharset128; font 1 was never defined.
  EXPECT_EQ(core.Font(2)->code_page, 932u);
  EXPECT_EQ(core.Font(1), nullptr);
  EXPECT_EQ(core.Color(0), std::nullopt);  // automatic
  EXPECT_EQ(core.Color(1), 0xFF0000u);
  // The test expects a component above 255 (\blue300) to come out as 0xFF.
  EXPECT_EQ(core.Color(2), 0x0000FFu);
  // Three ';' give only entries 0 to 2.
  EXPECT_EQ(core.Color(3), std::nullopt);
  // The font table's groups, the skipped \panose and \falt among them, still show as braces. The
  // table words and the colour table's words reach the listener not at all.
  EXPECT_EQ(t.out, "<deff=0>{{{}{}}{}}{}<f=2>x");
}

// Empty input, plain text, and a group not opened by an rtf word all throw before reading.
TEST(RtfCore, RefusesWhatIsNotRtfOrNestsTooDeeply) {
  EXPECT_THROW(Read(""), ConvertError);
  EXPECT_THROW(Read("plain text"), ConvertError);
  EXPECT_THROW(Read("{\\pard x}"), ConvertError);
  // The document's group plus 4095 nested groups fill the stack to exactly kMaxGroupDepth, which
  // is allowed.
  std::string fine = "{\\rtf1 ";
  fine.append(kMaxGroupDepth - 1, '{');
  fine.append(kMaxGroupDepth - 1, '}');
  fine += "}";
  EXPECT_NO_THROW(Read(fine));
  // One more '{' throws while opening, before the input runs out.
  std::string deep = "{\\rtf1 ";
  deep.append(kMaxGroupDepth, '{');
  EXPECT_THROW(Read(deep), ConvertError);
}

}  // namespace
}  // namespace qm::rtf
