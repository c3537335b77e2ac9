// RTF to HTML as a listener of the reading core, which keeps the groups and their destinations;
// the character and paragraph properties the converter keeps beside them belong to the group,
// as in RTF. Text gathers into runs of one format, runs into a
// paragraph, paragraphs into a container: the body or the open cell of a table at some depth.
// Tables close when text arrives at a smaller depth; lists close when a paragraph that is no
// list item arrives in their container.
#include "converter/RtfToHtml.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "converter/ConvertError.h"
#include "converter/HtmlEscape.h"
#include "converter/RtfCore.h"
#include "converter/RtfTokens.h"

namespace qm::html {
namespace {

using rtf::FontInfo;

// Nested tables deeper than this are drawn at this depth.
constexpr std::size_t kMaxTableDepth = 32;
// List levels run from 0 to 8: ilvl and pnlvl are clamped to this range, and a list definition
// keeps at most nine levels.
constexpr int kMaxListLevel = 8;
// Lengths in twips beyond this (22 inches) are taken as this.
constexpr int kMaxTwips = 31680;
// A field instruction longer than this is cut off, which bounds the memory taken by a single
// field.
constexpr std::size_t kMaxInstruction = 8192;
// Marker text (\listtext, \pntext) is kept only up to this many bytes, which is enough to read a
// leading number.
constexpr std::size_t kMaxMarker = 64;
// 24 half-points is 12pt, the body's font size, so runs at this size get no font-size style.
constexpr int kDefaultHalfPoints = 24;
// The HTML may be this many times the RTF's size (plus the base) before conversion stops.
constexpr std::size_t kBudgetFactor = 8;
// Base of 1 MiB. For example, a 10,240-byte RTF may produce 8 * 10,240 + 1,048,576 bytes before
// Produced throws.
constexpr std::size_t kBudgetBase = 1 << 20;

// Paragraphs have no margins, and pre-wrap keeps the spaces and tabs of RTF text visible. Cell
// padding applies to every table.
constexpr std::string_view kStyleSheet =
    "<style>p{margin:0;white-space:pre-wrap;overflow-wrap:anywhere}"
    "table{border-collapse:collapse}td{vertical-align:top;padding:0 5.4pt}</style>";

// The control words the converter acts on. Looking a word up once and switching on the result
// keeps the cost per word flat however many words we know.
enum class Kw : std::uint8_t {
  // Words not found in the table map here, and Word ignores them.
  kUnknown,
  kList,
  kListLevel,
  kLevelNfc,
  kLevelStartAt,
  kListId,
  kLs,
  // The entry's text holds the kind name, which PictureWord copies into the picture.
  kPictureKind,
  kPicW,
  kPicH,
  kPicWGoal,
  kPicHGoal,
  kPicScaleX,
  kPicScaleY,
  kPnBullet,
  kPnBody,
  kPnLevel,
  kPnContinue,
  kPnType,  // \pndec, \pnucltr...: the type is in the entry
  kPnStart,
  kParagraphEnd,  // \par, \sect, \page, \column
  kLine,
  kFldInst,
  kPict,
  kBold,
  kItalic,
  kUnderline,
  kUnderlineNone,
  kStrike,
  kHidden,
  kFontSize,
  kFont,
  kColor,
  kBackground,
  kSuper,
  kSub,
  kNoSuperSub,
  kPlain,
  kPard,
  kAlign,  // the alignment is in the entry
  kLeftIndent,
  kRightIndent,
  kFirstIndent,
  kSpaceBefore,
  kSpaceAfter,
  kInTable,
  kItap,
  kIlvl,
  kRowDefaults,
  kCellX,
  kRowLeft,
  kCellBorder,  // the side is in the entry
  kRowBorder,
  kBorderStyle,
  kBorderNone,
  kBorderAttribute,
  kCellShading,
  kCellVertical,  // the alignment is in the entry
  kMergeFirst,
  kMerged,
  kCell,
  kNestCell,
  kRow,
  kNestRow,
  kListTable,
  kListOverrideTable,
  kField,
  kFldRslt,
  kMarker,
  kPn,
  kNestTableProps,
};

// Result of LookUp. text and value matter only for the kinds whose comments name them; for all
// other kinds they are empty or zero.
struct Keyword {
  Kw kw = Kw::kUnknown;
  std::string_view text;  // kCharacter: the character; kPictureKind: the kind
  int value = 0;          // kAlign, kCellBorder, kCellVertical; kPnType: the list type
};

// Short form used to build the constexpr entry table.
constexpr Keyword K(Kw kw, std::string_view text = {}, int value = 0) {
  return Keyword{kw, text, value};
}

// An exact match comes from a hash map built once from kEntries. Only after that does a "brdr"
// prefix map to kBorderStyle. For example, "brdrw" matches exactly and becomes kBorderAttribute,
// while "brdrs" falls through to the prefix test and becomes kBorderStyle.
Keyword LookUp(std::string_view word) {
  struct Entry {
    std::string_view word;
    Keyword keyword;
  };
  // Several words share one keyword: all the underline variants, \qj and \qd, and the four row
  // border sides. For kPnType, value holds the HTML ordered-list type letter.
  static constexpr Entry kEntries[] = {
      {"list", K(Kw::kList)},
      {"listlevel", K(Kw::kListLevel)},
      {"levelnfc", K(Kw::kLevelNfc)},
      {"levelnfcn", K(Kw::kLevelNfc)},
      {"levelstartat", K(Kw::kLevelStartAt)},
      {"listid", K(Kw::kListId)},
      {"ls", K(Kw::kLs)},
      {"pngblip", K(Kw::kPictureKind, "png")},
      {"jpegblip", K(Kw::kPictureKind, "jpeg")},
      {"emfblip", K(Kw::kPictureKind, "emf")},
      {"wmetafile", K(Kw::kPictureKind, "wmf")},
      {"dibitmap", K(Kw::kPictureKind, "dib")},
      {"wbitmap", K(Kw::kPictureKind, "bmp")},
      {"macpict", K(Kw::kPictureKind, "pict")},
      {"pmmetafile", K(Kw::kPictureKind, "pmm")},
      {"picw", K(Kw::kPicW)},
      {"pich", K(Kw::kPicH)},
      {"picwgoal", K(Kw::kPicWGoal)},
      {"pichgoal", K(Kw::kPicHGoal)},
      {"picscalex", K(Kw::kPicScaleX)},
      {"picscaley", K(Kw::kPicScaleY)},
      {"pnlvlblt", K(Kw::kPnBullet)},
      {"pnlvlbody", K(Kw::kPnBody)},
      {"pnlvl", K(Kw::kPnLevel)},
      {"pnlvlcont", K(Kw::kPnContinue)},
      {"pndec", K(Kw::kPnType, "", '1')},
      {"pnucltr", K(Kw::kPnType, "", 'A')},
      {"pnlcltr", K(Kw::kPnType, "", 'a')},
      {"pnucrm", K(Kw::kPnType, "", 'I')},
      {"pnlcrm", K(Kw::kPnType, "", 'i')},
      {"pnstart", K(Kw::kPnStart)},
      {"par", K(Kw::kParagraphEnd)},
      {"sect", K(Kw::kParagraphEnd)},
      {"page", K(Kw::kParagraphEnd)},
      {"column", K(Kw::kParagraphEnd)},
      {"line", K(Kw::kLine)},
      {"fldinst", K(Kw::kFldInst)},
      {"pict", K(Kw::kPict)},
      {"b", K(Kw::kBold)},
      {"i", K(Kw::kItalic)},
      {"ul", K(Kw::kUnderline)},
      {"uld", K(Kw::kUnderline)},
      {"uldash", K(Kw::kUnderline)},
      {"uldashd", K(Kw::kUnderline)},
      {"uldashdd", K(Kw::kUnderline)},
      {"uldb", K(Kw::kUnderline)},
      {"ulhwave", K(Kw::kUnderline)},
      {"ulldash", K(Kw::kUnderline)},
      {"ulth", K(Kw::kUnderline)},
      {"ulthd", K(Kw::kUnderline)},
      {"ulthdash", K(Kw::kUnderline)},
      {"ulthdashd", K(Kw::kUnderline)},
      {"ulthdashdd", K(Kw::kUnderline)},
      {"ulthldash", K(Kw::kUnderline)},
      {"ululdbwave", K(Kw::kUnderline)},
      {"ulw", K(Kw::kUnderline)},
      {"ulwave", K(Kw::kUnderline)},
      {"ulnone", K(Kw::kUnderlineNone)},
      {"strike", K(Kw::kStrike)},
      {"striked", K(Kw::kStrike)},
      {"v", K(Kw::kHidden)},
      {"fs", K(Kw::kFontSize)},
      {"f", K(Kw::kFont)},
      {"cf", K(Kw::kColor)},
      {"cb", K(Kw::kBackground)},
      {"highlight", K(Kw::kBackground)},
      {"chcbpat", K(Kw::kBackground)},
      {"super", K(Kw::kSuper)},
      {"sub", K(Kw::kSub)},
      {"nosupersub", K(Kw::kNoSuperSub)},
      {"plain", K(Kw::kPlain)},
      {"pard", K(Kw::kPard)},
      {"ql", K(Kw::kAlign, "", 0)},
      {"qc", K(Kw::kAlign, "", 1)},
      {"qr", K(Kw::kAlign, "", 2)},
      {"qj", K(Kw::kAlign, "", 3)},
      {"qd", K(Kw::kAlign, "", 3)},
      {"li", K(Kw::kLeftIndent)},
      {"lin", K(Kw::kLeftIndent)},
      {"ri", K(Kw::kRightIndent)},
      {"rin", K(Kw::kRightIndent)},
      {"fi", K(Kw::kFirstIndent)},
      {"sb", K(Kw::kSpaceBefore)},
      {"sa", K(Kw::kSpaceAfter)},
      {"intbl", K(Kw::kInTable)},
      {"itap", K(Kw::kItap)},
      {"ilvl", K(Kw::kIlvl)},
      {"trowd", K(Kw::kRowDefaults)},
      {"cellx", K(Kw::kCellX)},
      {"trleft", K(Kw::kRowLeft)},
      {"clbrdrt", K(Kw::kCellBorder, "", 0)},
      {"clbrdrl", K(Kw::kCellBorder, "", 1)},
      {"clbrdrb", K(Kw::kCellBorder, "", 2)},
      {"clbrdrr", K(Kw::kCellBorder, "", 3)},
      {"trbrdrt", K(Kw::kRowBorder)},
      {"trbrdrl", K(Kw::kRowBorder)},
      {"trbrdrb", K(Kw::kRowBorder)},
      {"trbrdrr", K(Kw::kRowBorder)},
      {"trbrdrh", K(Kw::kRowBorder)},
      {"trbrdrv", K(Kw::kRowBorder)},
      {"brdrnone", K(Kw::kBorderNone)},
      {"brdrnil", K(Kw::kBorderNone)},
      {"brdrw", K(Kw::kBorderAttribute)},
      {"brdrcf", K(Kw::kBorderAttribute)},
      {"brdrbtw", K(Kw::kBorderAttribute)},
      {"brdrbar", K(Kw::kBorderAttribute)},
      {"brdrframe", K(Kw::kBorderAttribute)},
      {"clcbpat", K(Kw::kCellShading)},
      {"clvertalt", K(Kw::kCellVertical, "", 0)},
      {"clvertalc", K(Kw::kCellVertical, "", 1)},
      {"clvertalb", K(Kw::kCellVertical, "", 2)},
      {"clmgf", K(Kw::kMergeFirst)},
      {"clmrg", K(Kw::kMerged)},
      {"cell", K(Kw::kCell)},
      {"nestcell", K(Kw::kNestCell)},
      {"row", K(Kw::kRow)},
      {"nestrow", K(Kw::kNestRow)},
      {"listtable", K(Kw::kListTable)},
      {"listoverridetable", K(Kw::kListOverrideTable)},
      {"field", K(Kw::kField)},
      {"fldrslt", K(Kw::kFldRslt)},
      {"listtext", K(Kw::kMarker)},
      {"pntext", K(Kw::kMarker)},
      {"pn", K(Kw::kPn)},
      {"nesttableprops", K(Kw::kNestTableProps)},
  };
  // Built on the first call, with thread-safe static initialisation. emplace keeps the first entry
  // if a word were listed twice.
  static const std::unordered_map<std::string_view, Keyword> kMap = [] {
    std::unordered_map<std::string_view, Keyword> map;
    for (const Entry& e : kEntries)
      map.emplace(e.word, e.keyword);
    return map;
  }();
  const auto it = kMap.find(word);
  if (it != kMap.end()) return it->second;
  if (word.substr(0, 4) == "brdr") return K(Kw::kBorderStyle);  // \brdrs, \brdrdb...
  return Keyword{};
}

// Starred destinations we read rather than skip.
bool IsKnownStarredDestination(Kw kw) {
  // The starred words the converter reads itself. Destination skips any other starred word it
  // knows, and leaves unknown starred words to the core.
  return kw == Kw::kPn || kw == Kw::kListTable || kw == Kw::kListOverrideTable ||
         kw == Kw::kFldInst || kw == Kw::kNestTableProps;
}

// What the groups of the core's kText and kRaw readings hold: the core keeps it as the
// group's mark.
enum class Dest : std::uint8_t {
  kText,
  kListTable,
  kListOverrides,
  kPicture,
  kInstruction,  // a field's instruction
  kMarker,       // a list item's number or bullet as text (\listtext, \pntext)
  kNumbering,    // old-style list properties (\*\pn)
};

// Compared as a whole by the defaulted ==. Any field that differs, including link, starts a new
// run in BodyText.
struct CharProps {
  // -1 means no \f has been seen, and RunStyle then uses the core's default font.
  int font = -1;
  int half_points = kDefaultHalfPoints;
  bool bold = false, italic = false, underline = false, strike = false, hidden = false;
  int color = 0;       // colour table index; 0 automatic
  int background = 0;  // colour table index; 0 none
  int vertical = 0;    // 1 superscript, -1 subscript
  int link = -1;       // index into the links
  bool operator==(const CharProps&) const = default;
};

// kContinue comes from \pnlvlcont. It keeps a paragraph inside the open list without starting a
// new item.
enum class NumberKind : std::uint8_t { kNone, kBullet, kNumbered, kContinue };

// Reset as a whole by \pard. ParagraphWord clamps lengths to ±kMaxTwips and keeps before and after
// non-negative.
struct ParaProps {
  int align = 0;  // 0 left, 1 centre, 2 right, 3 justified
  int left = 0, right = 0, first = 0, before = 0, after = 0;  // twips
  bool in_table = false;
  // ParagraphDepth reads itap before in_table. For example, \itap0 together with \intbl still
  // gives depth 1.
  int itap = -1;  // -1: not given
  int ls = 0, ilvl = 0;
  NumberKind numbering = NumberKind::kNone;
  char number_type = '1';
  int number_start = 0;
  int number_level = 0;
};

// What a group holds beside the core's state.
struct State {
  CharProps chr;
  ParaProps para;
  // Index into fields_. Child groups inherit it, so the \fldinst and \fldrslt groups inside \field
  // find their field. -1 outside any field.
  int field = -1;               // the field this group belongs to
  // Set on the \*\nesttableprops group and inherited by its children. It makes RowDepth send row
  // definitions to the nested table's depth.
  bool row_properties = false;  // inside \*\nesttableprops
};

// right is the cell's right edge from \cellx, an absolute position in twips. AppendRow derives a
// width from it and the previous edge.
struct CellDef {
  int right = 0;
  std::array<bool, 4> border{};  // top, left, bottom, right
  int background = 0;
  int valign = 0;  // 0 top, 1 middle, 2 bottom
  // Cells with merge 2 are folded into the cell before them as a column span.
  int merge = 0;   // 1 first of merged cells, 2 merged into the previous
};

// pending collects a cell's properties until \cellx, which appends it to cells and starts a fresh
// pending cell. \trowd clears all of it.
struct RowDefs {
  int left = 0;
  bool borders = false;  // the row draws its borders around every cell
  std::vector<CellDef> cells;
  CellDef pending;
};

struct ListLevelDef {
  // \levelnfc code. ListItem treats 23 as an unordered list, 255 as an unmarked list, 1 to 4 as
  // types I, i, A and a, and any other value as decimal.
  int nfc = 0;
  int start = 1;
};

struct ListDef {
  int id = 0;
  std::vector<ListLevelDef> levels;
};

// kind is, for example, "ol1", "olA", "ul" or "ul-none". A new item at the same level with a
// different kind closes this list and opens another.
struct OpenList {
  int level = 0;
  std::string close;  // "</ul>" or "</ol>"
  std::string kind;   // what the list was opened as, to tell a change of kind
};

// The HTML of one flow (the body or one table cell) with its stack of open lists. Each open list
// still has its last <li> open.
struct Container {
  std::string html;
  std::vector<OpenList> lists;
};

// cell is the cell being filled; cells are the finished cells of the current row; rows is the
// finished <tr> markup.
struct TableLevel {
  Container cell;
  std::vector<std::string> cells;
  std::string rows;
};

// Only one picture is built at a time. It is reset when a \pict group starts and again after
// EndPicture writes it.
struct Picture {
  std::string kind;                     // "png", "jpeg", or another name for kinds drawn as a frame
  int width = 0, height = 0;            // \picw \pich
  int goal_width = 0, goal_height = 0;  // twips
  int scale_x = 100, scale_y = 100;
  std::vector<std::uint8_t> bytes;
  // A hex digit waiting for its pair, or -1 when none is waiting. Keeping it here lets a byte
  // split across two Raw calls still be paired.
  int pending_nibble = -1;
};

// Twips(30) gives 150 hundredths, which is "1.5pt". Twips(1) gives "0.05pt". Twips(-1440) gives
// "-72pt". Clamping first keeps twips * 5 far from overflow.
std::string Twips(int twips) {
  // Points with up to two decimals: a twip is a twentieth of a point.
  twips = std::clamp(twips, -kMaxTwips, kMaxTwips);
  const bool negative = twips < 0;
  const int hundredths = (negative ? -twips : twips) * 5;
  std::string s = negative ? "-" : "";
  s += std::to_string(hundredths / 100);
  if (hundredths % 100 != 0) {
    const int frac = hundredths % 100;
    s += '.';
    s += static_cast<char>('0' + frac / 10);
    if (frac % 10 != 0) s += static_cast<char>('0' + frac % 10);
  }
  return s + "pt";
}

// Writes six digits of the low 24 bits, most significant first. For example, 0xFF0000 gives
// "#ff0000".
std::string HexColor(std::uint32_t rgb) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s = "#";
  for (int shift = 20; shift >= 0; shift -= 4)
    s += kDigits[(rgb >> shift) & 0xF];
  return s;
}

// A font name as a quoted CSS family name: characters that could end the name are left out.
std::string CssFontFamily(const FontInfo& font) {
  // Keeps only letters, digits, space, '-', '_', '.' and bytes from 0x80 up (parts of non-ASCII
  // names). Quotes and semicolons, which could end the CSS value, are dropped.
  std::string name;
  for (char c : font.name) {
    const auto u = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
        c == '-' || c == '_' || c == '.' || u >= 0x80)
      name += c;
  }
  std::string generic;
  if (font.family == "roman") generic = "serif";
  if (font.family == "swiss") generic = "sans-serif";
  if (font.family == "modern") generic = "monospace";
  if (font.family == "script") generic = "cursive";
  if (font.family == "decor") generic = "fantasy";
  std::string css;
  // Font "Arial" in family "swiss" gives "'Arial',sans-serif". If the name filters down to
  // nothing, only the generic family remains. If both are empty, the result is "" and callers
  // write no font-family.
  if (!name.empty()) css = "'" + name + "'";
  if (!generic.empty()) css += (css.empty() ? "" : ",") + generic;
  return css;
}

// A link target of a HYPERLINK field instruction, "" when there is none.
std::string HyperlinkTarget(std::string_view instruction) {
  auto skip_blanks = [&] {
    while (!instruction.empty() && (instruction.front() == ' ' || instruction.front() == '\t' ||
                                    instruction.front() == '\r' || instruction.front() == '\n'))
      instruction.remove_prefix(1);
  };
  // One argument: quoted (a doubled backslash stands for one) or up to the next blank.
  auto argument = [&]() {
    skip_blanks();
    std::string arg;
    if (!instruction.empty() && instruction.front() == '"') {
      instruction.remove_prefix(1);
      while (!instruction.empty() && instruction.front() != '"') {
        if (instruction.front() == '\\' && instruction.size() > 1 && instruction[1] == '\\')
          instruction.remove_prefix(1);
        arg += instruction.front();
        instruction.remove_prefix(1);
      }
      if (!instruction.empty()) instruction.remove_prefix(1);
    } else {
      while (!instruction.empty() && instruction.front() != ' ' && instruction.front() != '\t') {
        arg += instruction.front();
        instruction.remove_prefix(1);
      }
    }
    return arg;
  };
  skip_blanks();
  std::string keyword = argument();
  // Upper-cases ASCII only, so "hyperlink" is accepted as well.
  for (char& c : keyword)
    c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (keyword != "HYPERLINK") return "";
  std::string target;
  while (true) {
    skip_blanks();
    if (instruction.empty()) break;
    if (instruction.front() == '\\') {
      // A switch; \l names a place in this document, which is no target we keep.
      const bool local = instruction.size() > 1 && (instruction[1] == 'l' || instruction[1] == 'L');
      instruction.remove_prefix(std::min<std::size_t>(2, instruction.size()));
      if (local) return "";
      skip_blanks();
      if (!instruction.empty() && instruction.front() == '"') argument();
      continue;
    }
    std::string arg = argument();
    if (target.empty()) target = std::move(arg);
  }
  return target;
}

// Checks the start of the data against the kind's signature. For PNG that is the first four
// signature bytes, for JPEG the start-of-image marker.
bool LooksLike(const std::vector<std::uint8_t>& bytes, std::string_view kind) {
  if (kind == "png")
    return bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' &&
           bytes[3] == 'G';
  if (kind == "jpeg") return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8;
  return false;
}

// Follows the core's reading events. Every byte of HTML added is counted against budget_.
class Converter : public rtf::Listener {
 public:
  explicit Converter(std::string_view rtf)
      : core_(rtf, *this), budget_(kBudgetFactor * rtf.size() + kBudgetBase) {}
  RtfHtml Run();

 private:
  // The innermost group's state, which is a copy of its parent's until changed.
  State& S() { return stack_.back(); }
  // The mark given to the current group's GroupUse, read back as the destination it stands for.
  Dest Mark() const { return static_cast<Dest>(core_.Use().mark); }
  bool InBody() const {
    return core_.Use().reading == rtf::Reading::kText && Mark() == Dest::kText;
  }

  // What the core delivers.
  void Text(std::string_view utf8) override;
  void Raw(std::string_view bytes) override;
  void Binary(std::string_view bytes) override;
  void Word(std::string_view w, std::optional<int> param) override;
  std::optional<rtf::GroupUse> Destination(std::string_view word, std::optional<int> param,
                                           bool starred) override;
  // A new group starts as a copy of its parent, so properties changed inside it end at its brace,
  // as in RTF.
  void GroupOpened() override { stack_.push_back(stack_.back()); }
  void GroupClosed(const rtf::GroupUse& closing) override;

  void ListTableWord(Kw kw, int p);
  void PictureWord(const Keyword& k, int p);
  void NumberingWord(const Keyword& k, int p);
  bool CharacterWord(Kw kw, std::optional<int> param);
  bool ParagraphWord(const Keyword& k, std::optional<int> param);
  bool TableWord(const Keyword& k, int p);
  void StructureWord(const Keyword& k);
  std::optional<rtf::GroupUse> BodyDestination(const Keyword& k);
  void BodyText(std::string_view utf8);

  // Output.
  void Produced(std::size_t bytes);
  void SetLink(int link);
  void FlushRun();
  void Inline(std::string_view html);  // markup inside the paragraph, after the pending run
  void EndParagraph(std::size_t depth, bool always);
  void EndCell(std::size_t depth);
  void EndRow(std::size_t depth);
  void EnterDepth(std::size_t depth);
  void CloseTable();
  void AppendRow(TableLevel& table, std::size_t depth);
  // Depth 0 is the body. Depth d is the open cell of table d. Callers run EnterDepth(d) first so
  // that tables_ has d levels.
  Container& ContainerAt(std::size_t depth) { return depth == 0 ? body_ : tables_[depth - 1].cell; }
  static void CloseLists(Container& c);
  void ListItem(Container& c, const ParaProps& p);
  std::string ParagraphStyle(const ParaProps& p, bool list_item) const;
  std::string RunStyle(const CharProps& c) const;
  std::size_t ParagraphDepth() const;
  std::size_t RowDepth() const;
  RowDefs& Rows(std::size_t depth);
  void EndPicture(const State& parent, bool shown);
  std::optional<std::uint32_t> Color(int index) const { return core_.Color(index); }
  const FontInfo* Font(int index) const { return core_.Font(index); }

  rtf::Core core_;
  // Starts with one state for text outside any group. The core's group events keep it in step.
  std::vector<State> stack_ = std::vector<State>(1);  // beside the core's groups
  std::vector<ListDef> lists_;
  // emplace keeps the first list given each id.
  std::map<int, std::size_t> list_by_id_;  // \listid -> index into lists_
  // \ls numbers used by paragraphs, mapped to the \listid they override.
  std::map<int, int> overrides_;           // \ls -> \listid
  // The last \listid seen in the override table. The next \ls is mapped to it.
  int override_list_id_ = 0;
  struct Field {
    std::string instruction;
    // nullopt until the field's first \fldrslt, then either the link's index or -1.
    std::optional<int> link;  // index into links_ once the result starts, -1 for no link
  };
  std::vector<Field> fields_;
  std::vector<std::string> links_;
  // -1 when no <a> is open. Every paragraph end sets it back to -1.
  int open_link_ = -1;        // the link whose <a> is open in the paragraph
  std::size_t produced_ = 0;  // bytes of markup and text written so far
  std::size_t budget_ = 0;    // how many may be written
  Picture picture_;
  // Index into stack_ of the group that encloses \*\pn. Writing there keeps the numbering after
  // the \pn group's state is popped.
  std::size_t numbering_owner_ = 0;  // the group whose paragraph a \*\pn describes

  // The paragraph being built.
  std::string run_text_;
  // The format of run_text_. BodyText compares every new piece of text against it.
  CharProps run_props_;
  // Markup of the paragraph so far, before it is wrapped in <p> and placed into a container.
  std::string paragraph_;
  std::string marker_;
  // Set by \listtext or \pntext. It makes the paragraph a list item even when its text is empty.
  bool has_marker_ = false;

  Container body_;
  std::vector<TableLevel> tables_;
  // Indexed by table depth. Depths above kMaxTableDepth share the last entry.
  std::vector<RowDefs> row_defs_ = std::vector<RowDefs>(kMaxTableDepth + 1);
  // The side that the next border style word applies to; -1 when none is selected.
  int border_side_ = -1;  // 0..3 a cell side, 4 the row's borders
  std::vector<BodyPart> parts_;
};

// The last paragraph is ended without force, so an empty one adds nothing. It must end before
// EnterDepth(0), so its text lands in its cell before tables close into the body. The body's lists
// are closed last.
RtfHtml Converter::Run() {
  core_.Run();
  EndParagraph(0, false);
  EnterDepth(0);
  CloseLists(body_);

  RtfHtml result;
  std::string& out = result.html;
  out.reserve(body_.html.size() + 512);
  out += kDocumentStart;
  out += kStyleSheet;
  out += "</head><body";
  std::string body_style;
  if (const FontInfo* f = Font(core_.DefaultFont())) {
    const std::string family = CssFontFamily(*f);
    if (!family.empty()) body_style += "font-family:" + family + ";";
  }
  // Matches kDefaultHalfPoints, so runs at the default size need no size of their own.
  body_style += "font-size:12pt";
  out += " style=\"";
  AppendEscaped(out, body_style);
  out += "\">";
  out += body_.html;
  out += "</body></html>\n";
  // Each PNG or JPEG picture shown becomes a part, which the <img> refers to by content id.
  result.parts = std::move(parts_);
  return result;
}

void Converter::GroupClosed(const rtf::GroupUse& closing) {
  // Popped first, so S() and InBody() below describe the group the picture sat in.
  stack_.pop_back();
  const bool picture = [](const rtf::GroupUse& u) {
    return u.reading == rtf::Reading::kRaw && static_cast<Dest>(u.mark) == Dest::kPicture;
  }(closing);
  // The picture ends only when its outermost picture group closes. A subgroup inside \pict has the
  // same reading and mark, so closing it ends nothing.
  if (picture && !(core_.Use().reading == rtf::Reading::kRaw && Mark() == Dest::kPicture))
    EndPicture(S(), InBody());
}

// Decoded text goes where the current destination sends it.
void Converter::Text(std::string_view utf8) {
  // Raw and skipped groups never add text.
  if (core_.Use().reading != rtf::Reading::kText) return;
  switch (Mark()) {
    case Dest::kText:
      BodyText(utf8);
      break;
    case Dest::kInstruction: {
      const int field = S().field;
      if (field >= 0 && static_cast<std::size_t>(field) < fields_.size()) {
        std::string& ins = fields_[static_cast<std::size_t>(field)].instruction;
        // Appends only the room left under kMaxInstruction. For example, 8190 bytes stored plus 5
        // arriving adds 2. The min keeps the subtraction from wrapping when the string is full.
        ins.append(utf8, 0, kMaxInstruction - std::min(kMaxInstruction, ins.size()));
      }
      break;
    }
    case Dest::kMarker:
      // The same cap applies to marker text, at kMaxMarker.
      marker_.append(utf8, 0, kMaxMarker - std::min(kMaxMarker, marker_.size()));
      break;
    default:
      break;
  }
}

// Picture data arrives as hex text. Non-hex characters such as spaces and line ends are skipped,
// so "8 9" still gives the byte 0x89.
void Converter::Raw(std::string_view bytes) {
  if (Mark() != Dest::kPicture) return;
  for (char c : bytes) {
    const int v = rtf::HexDigitValue(c);
    if (v < 0) continue;
    if (picture_.pending_nibble < 0) {
      picture_.pending_nibble = v;
    } else {
      picture_.bytes.push_back(static_cast<std::uint8_t>(picture_.pending_nibble * 16 + v));
      picture_.pending_nibble = -1;
    }
  }
}

void Converter::Binary(std::string_view bytes) {
  // Data from \bin is already bytes and is appended as it comes. No more is taken once the buffer
  // holds 0x7FFFFFFF bytes.
  if (Mark() == Dest::kPicture && picture_.bytes.size() < 0x7FFFFFFF)
    picture_.bytes.insert(picture_.bytes.end(), bytes.begin(), bytes.end());
}

// Text of the body in the current character format; control bytes other than a tab show
// nothing.
void Converter::BodyText(std::string_view utf8) {
  const CharProps& c = S().chr;
  // Hidden text (\v) is dropped entirely, with no run break.
  if (c.hidden) return;
  // A change of format writes out the previous run, so each run has exactly one format.
  if (!(c == run_props_)) {
    FlushRun();
    run_props_ = c;
  }
  for (char ch : utf8)
    if (static_cast<unsigned char>(ch) >= 0x20 || ch == '\t') run_text_ += ch;
}

// \itapN gives depth N, and \itap0 with \intbl gives 1. Without \itap, \intbl gives 1 and no
// \intbl gives 0. The result is capped at kMaxTableDepth.
std::size_t Converter::ParagraphDepth() const {
  const ParaProps& p = stack_.back().para;
  std::size_t depth = 0;
  if (p.itap >= 0) {
    depth = static_cast<std::size_t>(p.itap);
    if (depth == 0 && p.in_table) depth = 1;
  } else if (p.in_table) {
    depth = 1;
  }
  return std::min(depth, kMaxTableDepth);
}

// Where row properties go: the outermost table's, or inside \*\nesttableprops the depth of
// the current paragraph.
std::size_t Converter::RowDepth() const {
  // For example, inside \*\nesttableprops with \itap3 this gives 3, and with \itap1 it gives 2,
  // since nested properties belong to at least depth 2. Outside it always gives 1.
  return stack_.back().row_properties ? std::max<std::size_t>(2, ParagraphDepth()) : 1;
}

RowDefs& Converter::Rows(std::size_t depth) {
  return row_defs_[std::min(depth, kMaxTableDepth)];
}

// Sends the word to the current destination's handler. In the body the handlers are tried in order
// (character, paragraph, table, structure); each returns true once it takes the word, so a word is
// handled once.
void Converter::Word(std::string_view w, std::optional<int> param) {
  const Keyword k = LookUp(w);
  // p is 0 when the word has no parameter. CharacterWord and ParagraphWord get the optional
  // itself, to tell \b from \b0.
  const int p = param.value_or(0);
  switch (Mark()) {
    case Dest::kListTable:
      ListTableWord(k.kw, p);
      return;
    case Dest::kListOverrides:
      if (k.kw == Kw::kListId) override_list_id_ = p;
      // New \ls entries stop at 10,000. A later \ls with the same number overwrites the earlier
      // mapping.
      if (k.kw == Kw::kLs && overrides_.size() < 10000) overrides_[p] = override_list_id_;
      return;
    case Dest::kPicture:
      PictureWord(k, p);
      return;
    case Dest::kNumbering:
      NumberingWord(k, p);
      return;
    case Dest::kInstruction:
    case Dest::kMarker:
      return;
    case Dest::kText:
      break;
  }
  if (k.kw == Kw::kUnknown) return;
  if (CharacterWord(k.kw, param) || ParagraphWord(k, param) || TableWord(k, p)) return;
  StructureWord(k);
}

// std::nullopt lets the core choose how to read the group, kSkip skips it, and core_.Use() reads
// on just as the current group does.
std::optional<rtf::GroupUse> Converter::Destination(std::string_view word, std::optional<int> param,
                                                    bool starred) {
  constexpr rtf::GroupUse kSkip{.reading = rtf::Reading::kSkip};
  const Keyword k = LookUp(word);
  // A starred destination the converter reads its own way only where it knows the star; one
  // it has no way of its own for goes the core's way (read when it holds shown content).
  if (starred && !IsKnownStarredDestination(k.kw))
    return k.kw == Kw::kUnknown ? std::nullopt : std::optional(kSkip);
  switch (Mark()) {
    case Dest::kText:
      return BodyDestination(k);
    case Dest::kListTable:
      // \list and \listlevel groups start a new definition or level and are read on. Any other
      // destination inside the list table is skipped.
      if (k.kw == Kw::kList || k.kw == Kw::kListLevel) {
        ListTableWord(k.kw, param.value_or(0));
        return core_.Use();  // read on
      }
      return kSkip;
    case Dest::kListOverrides:
      // Read on, so that its \listid and \ls words reach Word.
      if (word == "listoverride") return core_.Use();
      return kSkip;
    case Dest::kPicture:
    case Dest::kNumbering:
      return kSkip;
    case Dest::kInstruction:
    case Dest::kMarker:
      // These destinations gather plain text, so groups inside them are left to the core.
      return std::nullopt;
  }
  return std::nullopt;
}

// Words apply to the last list and its last level. They are dropped when no list or level exists
// yet. Lists stop at 10,000, and levels stop at 9 per list.
void Converter::ListTableWord(Kw kw, int p) {
  switch (kw) {
    case Kw::kList:
      if (lists_.size() < 10000) lists_.emplace_back();
      break;
    case Kw::kListLevel:
      if (!lists_.empty() && lists_.back().levels.size() <= kMaxListLevel)
        lists_.back().levels.emplace_back();
      break;
    case Kw::kLevelNfc:
      if (!lists_.empty() && !lists_.back().levels.empty()) lists_.back().levels.back().nfc = p;
      break;
    case Kw::kLevelStartAt:
      if (!lists_.empty() && !lists_.back().levels.empty()) lists_.back().levels.back().start = p;
      break;
    case Kw::kListId:
      if (!lists_.empty()) {
        lists_.back().id = p;
        list_by_id_.emplace(p, lists_.size() - 1);
      }
      break;
    default:
      break;
  }
}

// Values are stored as given. EndPicture clamps them when it works out the size shown.
void Converter::PictureWord(const Keyword& k, int p) {
  switch (k.kw) {
    case Kw::kPictureKind:
      picture_.kind = k.text;
      break;
    case Kw::kPicW:
      picture_.width = p;
      break;
    case Kw::kPicH:
      picture_.height = p;
      break;
    case Kw::kPicWGoal:
      picture_.goal_width = p;
      break;
    case Kw::kPicHGoal:
      picture_.goal_height = p;
      break;
    case Kw::kPicScaleX:
      picture_.scale_x = p;
      break;
    case Kw::kPicScaleY:
      picture_.scale_y = p;
      break;
    default:
      break;
  }
}

// Writes to the enclosing group's paragraph properties, not to the \pn group's own copy.
void Converter::NumberingWord(const Keyword& k, int p) {
  ParaProps& owner = stack_[numbering_owner_].para;
  switch (k.kw) {
    case Kw::kPnBullet:
      owner.numbering = NumberKind::kBullet;
      owner.number_level = 0;
      break;
    case Kw::kPnBody:
      owner.numbering = NumberKind::kNumbered;
      owner.number_level = 0;
      break;
    case Kw::kPnLevel:
      owner.numbering = NumberKind::kNumbered;
      // \pnlvl1 gives level 0, and \pnlvl20 gives 8.
      owner.number_level = std::clamp(p - 1, 0, kMaxListLevel);
      break;
    case Kw::kPnContinue:
      owner.numbering = NumberKind::kContinue;
      break;
    case Kw::kPnType:
      owner.number_type = static_cast<char>(k.value);
      break;
    case Kw::kPnStart:
      // 0 stands for "not given", and ListItem then starts at 1.
      owner.number_start = std::max(0, p);
      break;
    default:
      break;
  }
}

// Builds the new state in a copy and leaves the state untouched for words that are not character
// words. A toggle is on with no parameter or a nonzero one: \b and \b1 are on, \b0 is off.
bool Converter::CharacterWord(Kw kw, std::optional<int> param) {
  CharProps& c = S().chr;
  const int p = param.value_or(0);
  const bool on = !param || *param != 0;
  CharProps next = c;
  switch (kw) {
    case Kw::kBold:
      next.bold = on;
      break;
    case Kw::kItalic:
      next.italic = on;
      break;
    case Kw::kUnderline:
      next.underline = on;
      break;
    case Kw::kUnderlineNone:
      next.underline = false;
      break;
    case Kw::kStrike:
      next.strike = on;
      break;
    case Kw::kHidden:
      next.hidden = on;
      break;
    case Kw::kFontSize:
      // \fs0, a negative value or no value falls back to 24. Values above 3276 are capped; for
      // example, \fs99999 gives 3276, which is 1638pt.
      next.half_points = param && *param > 0 ? std::min(*param, 3276) : kDefaultHalfPoints;
      break;
    case Kw::kFont:
      next.font = std::max(0, p);
      break;
    case Kw::kColor:
      next.color = std::max(0, p);
      break;
    case Kw::kBackground:
      next.background = std::max(0, p);
      break;
    case Kw::kSuper:
      next.vertical = on ? 1 : 0;
      break;
    case Kw::kSub:
      next.vertical = on ? -1 : 0;
      break;
    case Kw::kNoSuperSub:
      next.vertical = 0;
      break;
    case Kw::kPlain:
      next = CharProps{};
      // \plain inside a field result must not drop the link, or the rest of the result would leave
      // the <a>.
      next.link = c.link;  // the field's result stays a link
      break;
    default:
      return false;
  }
  c = next;  // the core follows \f and \plain with the code page
  return true;
}

bool Converter::ParagraphWord(const Keyword& k, std::optional<int> param) {
  ParaProps& pp = S().para;
  // Example: \li50000 becomes 31680.
  const int p = std::clamp(param.value_or(0), -kMaxTwips, kMaxTwips);
  switch (k.kw) {
    case Kw::kPard:
      pp = ParaProps{};
      break;
    case Kw::kAlign:
      pp.align = k.value;
      break;
    case Kw::kLeftIndent:
      pp.left = p;
      break;
    case Kw::kRightIndent:
      pp.right = p;
      break;
    case Kw::kFirstIndent:
      pp.first = p;
      break;
    case Kw::kSpaceBefore:
      pp.before = std::max(0, p);
      break;
    case Kw::kSpaceAfter:
      pp.after = std::max(0, p);
      break;
    case Kw::kInTable:
      pp.in_table = !param || *param != 0;
      break;
    case Kw::kItap:
      // \itap with no parameter means 1. A negative value becomes 0.
      pp.itap = std::max(0, param.value_or(1));
      break;
    case Kw::kLs:
      pp.ls = param.value_or(0);
      break;
    case Kw::kIlvl:
      pp.ilvl = std::clamp(param.value_or(0), 0, kMaxListLevel);
      break;
    default:
      return false;
  }
  return true;
}

bool Converter::TableWord(const Keyword& k, int p) {
  // \trowd resets the row definitions at the current row depth and forgets any selected border
  // side.
  if (k.kw == Kw::kRowDefaults) {
    Rows(RowDepth()) = RowDefs{};
    border_side_ = -1;
    return true;
  }
  RowDefs& row = Rows(RowDepth());
  CellDef& cell = row.pending;
  switch (k.kw) {
    case Kw::kCellX:
      // Right edges are clamped to between -31680 and 126720. At most 1000 cells are kept, but the
      // pending cell resets either way.
      cell.right = std::clamp(p, -kMaxTwips, 4 * kMaxTwips);
      if (row.cells.size() < 1000) row.cells.push_back(cell);
      cell = CellDef{};
      border_side_ = -1;
      break;
    case Kw::kRowLeft:
      row.left = std::clamp(p, -kMaxTwips, kMaxTwips);
      break;
    case Kw::kCellBorder:
      border_side_ = k.value;
      break;
    case Kw::kRowBorder:
      border_side_ = 4;
      break;
    case Kw::kBorderNone:
      // Clears one side of a cell. It has no effect on whole-row borders (side 4).
      if (border_side_ >= 0 && border_side_ < 4)
        cell.border[static_cast<std::size_t>(border_side_)] = false;
      break;
    // After a \trbrdr word any style turns on borders for every cell of the row. After \clbrdrb,
    // for example, it sets that cell's bottom border. With no side selected it does nothing.
    case Kw::kBorderStyle:
      if (border_side_ == 4) {
        row.borders = true;
      } else if (border_side_ >= 0) {
        cell.border[static_cast<std::size_t>(border_side_)] = true;
      }
      break;
    // Matched exactly, so these width, colour and placement words do not fall through to the
    // "brdr" prefix and turn a border on.
    case Kw::kBorderAttribute:
      break;
    case Kw::kCellShading:
      cell.background = std::max(0, p);
      break;
    case Kw::kCellVertical:
      cell.valign = k.value;
      break;
    case Kw::kMergeFirst:
      cell.merge = 1;
      break;
    case Kw::kMerged:
      cell.merge = 2;
      break;
    default:
      return false;
  }
  return true;
}

// Words of the body that end a paragraph, a cell or a row.
void Converter::StructureWord(const Keyword& k) {
  switch (k.kw) {
    case Kw::kParagraphEnd:
      // An explicit paragraph end always writes a paragraph, even an empty one, which shows as
      // <br>.
      EndParagraph(ParagraphDepth(), true);
      break;
    case Kw::kLine:
      Inline("<br>");
      break;
    case Kw::kCell:
      // \cell always ends a cell of the outermost table. \nestcell uses the paragraph's depth, but
      // at least 2.
      EndCell(1);
      break;
    case Kw::kNestCell:
      EndCell(std::max<std::size_t>(2, ParagraphDepth()));
      break;
    case Kw::kRow:
      EndRow(1);
      break;
    case Kw::kNestRow:
      EndRow(RowDepth());
      break;
    default:
      break;
  }
}

// Destinations of the body that the converter reads in its own way; nothing for the others.
std::optional<rtf::GroupUse> Converter::BodyDestination(const Keyword& k) {
  auto use = [](rtf::Reading reading, Dest dest) {
    return rtf::GroupUse{.reading = reading, .mark = static_cast<std::uint8_t>(dest)};
  };
  State& s = S();
  switch (k.kw) {
    case Kw::kListTable:
      return use(rtf::Reading::kText, Dest::kListTable);
    case Kw::kListOverrideTable:
      return use(rtf::Reading::kText, Dest::kListOverrides);
    case Kw::kPict:
      // Every \pict starts from an empty picture with a scale of 100.
      picture_ = Picture{};
      return use(rtf::Reading::kRaw, Dest::kPicture);
    case Kw::kField:
      // The new field's index goes into the field group's state, where its \fldinst and \fldrslt
      // children inherit it. The group itself is read as the core chooses.
      s.field = static_cast<int>(fields_.size());
      fields_.emplace_back();
      return std::nullopt;
    case Kw::kFldInst:
      return use(rtf::Reading::kText, Dest::kInstruction);
    case Kw::kFldRslt:
      // The target comes from the instruction collected so far. A link is made only if
      // IsAllowedLinkTarget accepts it; otherwise -1 is stored, so later results do not check
      // again.
      if (s.field >= 0) {
        // The target is worked out once per field, however many results it has.
        Field& field = fields_[static_cast<std::size_t>(s.field)];
        if (!field.link) {
          const std::string target = HyperlinkTarget(field.instruction);
          field.link = -1;
          if (IsAllowedLinkTarget(target)) {
            field.link = static_cast<int>(links_.size());
            links_.push_back(target);
          }
        }
        // Text in the result inherits this state, so it is written inside the <a>.
        if (*field.link >= 0) s.chr.link = *field.link;
      }
      return std::nullopt;
    case Kw::kMarker:
      // Each marker group starts empty and sets has_marker_. The marker's text is collected by
      // Text and kept out of the paragraph.
      marker_.clear();
      has_marker_ = true;
      return use(rtf::Reading::kText, Dest::kMarker);
    case Kw::kPn:
      // At this point the \pn group's own state is on top of stack_, so size - 2 is the group that
      // encloses it.
      numbering_owner_ = stack_.size() >= 2 ? stack_.size() - 2 : 0;
      return use(rtf::Reading::kText, Dest::kNumbering);
    case Kw::kNestTableProps:
      // Only this group and its children send row words to the nested depth.
      s.row_properties = true;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// --- Output -----------------------------------------------------------------------------

std::string Converter::RunStyle(const CharProps& c) const {
  // Writes only what differs from the body's defaults, and drops the final ';'. An empty result
  // means FlushRun writes no <span>.
  std::string style;
  const int font = c.font >= 0 ? c.font : core_.DefaultFont();
  if (font != core_.DefaultFont()) {
    if (const FontInfo* f = Font(font)) {
      const std::string family = CssFontFamily(*f);
      if (!family.empty()) style += "font-family:" + family + ";";
    }
  }
  if (c.half_points != kDefaultHalfPoints) {
    // For example, 25 half-points gives "12.5pt" and 32 gives "16pt".
    style += "font-size:" + std::to_string(c.half_points / 2);
    if (c.half_points % 2 != 0) style += ".5";
    style += "pt;";
  }
  if (c.bold) style += "font-weight:bold;";
  if (c.italic) style += "font-style:italic;";
  if (c.underline || c.strike) {
    style += "text-decoration:";
    if (c.underline) style += "underline";
    if (c.underline && c.strike) style += " ";
    if (c.strike) style += "line-through";
    style += ";";
  }
  if (const auto color = Color(c.color)) style += "color:" + HexColor(*color) + ";";
  if (const auto color = Color(c.background)) style += "background-color:" + HexColor(*color) + ";";
  if (c.vertical != 0)
    style += c.vertical > 0 ? "vertical-align:super;font-size:smaller;"
                            : "vertical-align:sub;font-size:smaller;";
  if (!style.empty()) style.pop_back();
  return style;
}

// Counts what the document grows by; hostile formatting could otherwise make it many times
// larger than the RTF.
void Converter::Produced(std::size_t bytes) {
  // The total grows after each append. Once it passes the budget, ConvertError stops the
  // conversion.
  produced_ += bytes;
  if (produced_ > budget_) throw ConvertError("The RTF body makes too much HTML");
}

// Opens the <a> of a link (closing another one first) or closes the open one (link -1).
void Converter::SetLink(int link) {
  // Returns at once when the same link is already open, so consecutive runs of one link share a
  // single <a>.
  if (link == open_link_) return;
  const std::size_t before = paragraph_.size();
  if (open_link_ >= 0) paragraph_ += "</a>";
  if (link >= 0) {
    paragraph_ += "<a href=\"";
    AppendEscaped(paragraph_, links_[static_cast<std::size_t>(link)]);
    paragraph_ += "\">";
  }
  open_link_ = link;
  Produced(paragraph_.size() - before);
}

void Converter::FlushRun() {
  if (run_text_.empty()) return;
  // The link is set before the <span>, so <a> encloses spans and never the reverse.
  SetLink(run_props_.link);
  const std::size_t before = paragraph_.size();
  const std::string style = RunStyle(run_props_);
  if (!style.empty()) {
    paragraph_ += "<span style=\"";
    AppendEscaped(paragraph_, style);
    paragraph_ += "\">";
  }
  AppendEscaped(paragraph_, run_text_);
  if (!style.empty()) paragraph_ += "</span>";
  run_text_.clear();
  Produced(paragraph_.size() - before);
}

void Converter::Inline(std::string_view html) {
  // Line breaks and pictures inside hidden text are dropped, just as the text is.
  if (S().chr.hidden) return;
  // Flushing first keeps the markup after the text that came before it.
  FlushRun();
  SetLink(S().chr.link);
  paragraph_ += html;
  Produced(html.size());
}

// Alignment 0 (left) writes nothing. For example, left 720 gives "margin-left:36pt". List items
// leave out the left margin and first-line indent, so the list does its own indenting.
std::string Converter::ParagraphStyle(const ParaProps& p, bool list_item) const {
  std::string style;
  static constexpr std::array<std::string_view, 4> kAlign = {"", "center", "right", "justify"};
  if (p.align > 0)
    style += "text-align:" + std::string(kAlign[static_cast<std::size_t>(p.align)]) + ";";
  if (!list_item) {
    if (p.left != 0) style += "margin-left:" + Twips(p.left) + ";";
    if (p.first != 0) style += "text-indent:" + Twips(p.first) + ";";
  }
  if (p.right != 0) style += "margin-right:" + Twips(p.right) + ";";
  if (p.before != 0) style += "margin-top:" + Twips(p.before) + ";";
  if (p.after != 0) style += "margin-bottom:" + Twips(p.after) + ";";
  if (!style.empty()) style.pop_back();
  return style;
}

// Closes the innermost list first, together with its open <li>.
void Converter::CloseLists(Container& c) {
  while (!c.lists.empty()) {
    c.html += "</li>";
    c.html += c.lists.back().close;
    c.lists.pop_back();
  }
}

void Converter::ListItem(Container& c, const ParaProps& p) {
  // What kind of list: the list table's level, else the old-style numbering, else the marker.
  bool ordered = false;
  char type = '1';
  int start = 1;
  bool unmarked = false;
  int level = p.ilvl;
  bool known = false;
  // \ls leads to a \listid through the overrides, then to a list definition. A level past the last
  // defined one uses the last; for example, ilvl 5 on a three-level list uses its third level.
  if (p.ls > 0) {
    const auto o = overrides_.find(p.ls);
    const auto l = o == overrides_.end() ? list_by_id_.end() : list_by_id_.find(o->second);
    if (l != list_by_id_.end() && !lists_[l->second].levels.empty()) {
      const ListDef& list = lists_[l->second];
      const ListLevelDef& def =
          list.levels[std::min(static_cast<std::size_t>(level), list.levels.size() - 1)];
      known = true;
      start = def.start;
      switch (def.nfc) {
        case 23:
          break;
        case 255:
          unmarked = true;
          break;
        case 1:
          ordered = true, type = 'I';
          break;
        case 2:
          ordered = true, type = 'i';
          break;
        case 3:
          ordered = true, type = 'A';
          break;
        case 4:
          ordered = true, type = 'a';
          break;
        default:
          ordered = true;
          break;
      }
    }
  }
  // Old-style \pn numbering is used only when the list table gave no answer.
  if (!known && (p.numbering == NumberKind::kBullet || p.numbering == NumberKind::kNumbered)) {
    known = true;
    ordered = p.numbering == NumberKind::kNumbered;
    type = p.number_type;
    start = p.number_start > 0 ? p.number_start : 1;
    level = p.number_level;
  }
  // The marker's number, when it begins with one, keeps the numbering of the source.
  std::optional<int> value;
  std::size_t digits = 0;
  // At most 9 digits are read, so std::stoi cannot overflow. For example, the marker "12." gives
  // 12.
  while (digits < marker_.size() && digits < 9 && marker_[digits] >= '0' && marker_[digits] <= '9')
    ++digits;
  if (digits > 0) value = std::stoi(marker_.substr(0, digits));
  // With no definition, the marker decides. Leading digits, or a letter followed by '.' or ')',
  // make an ordered list. For example, "b)" gives type 'a' and "B." gives 'A'.
  if (!known) {
    ordered = digits > 0 ||
              (marker_.size() >= 2 && std::isalpha(static_cast<unsigned char>(marker_[0])) != 0 &&
               (marker_[1] == '.' || marker_[1] == ')'));
    if (ordered && digits == 0) type = marker_[0] >= 'a' ? 'a' : 'A';
  }
  // An explicit item number is kept only for decimal ordered lists.
  if (!ordered || type != '1') value.reset();

  std::string kind;
  std::string open;
  if (ordered) {
    kind = std::string("ol") + type;
    open = "<ol";
    if (type != '1') open += std::string(" type=\"") + type + "\"";
    // A start of 1 is the HTML default and is left out. Negative starts are left out as well.
    if (start != 1 && start >= 0) open += " start=\"" + std::to_string(start) + "\"";
    open += ">";
  } else {
    kind = unmarked ? "ul-none" : "ul";
    open = unmarked ? "<ul style=\"list-style-type:none\">" : "<ul>";
  }
  const std::string item = value ? "<li value=\"" + std::to_string(*value) + "\">" : "<li>";
  // Counted before writing, with 16 bytes allowed for the end tags that come later.
  Produced(open.size() + item.size() + 16);  // and the end tags

  level = std::clamp(level, 0, kMaxListLevel);
  // Deeper lists close first. A list at the same level with the same kind then gets another item,
  // and one with another kind is closed.
  while (!c.lists.empty() && c.lists.back().level > level) {
    c.html += "</li>";
    c.html += c.lists.back().close;
    c.lists.pop_back();
  }
  if (!c.lists.empty() && c.lists.back().level == level) {
    if (c.lists.back().kind == kind) {
      c.html += "</li>";
      c.html += item;
      return;
    }
    c.html += "</li>";
    c.html += c.lists.back().close;
    c.lists.pop_back();
  }
  // A list that is still open stays with its <li> open, so the new list nests inside that item.
  c.html += open;
  c.html += item;
  c.lists.push_back(OpenList{level, ordered ? "</ol>" : "</ul>", kind});
}

void Converter::EndParagraph(std::size_t depth, bool always) {
  FlushRun();
  // Closes any <a>, so links never cross paragraphs.
  SetLink(-1);
  // An empty paragraph is skipped unless it was asked for or has a marker.
  if (paragraph_.empty() && !always && !has_marker_) return;
  EnterDepth(depth);
  Container& c = ContainerAt(depth);
  const ParaProps& p = S().para;
  const bool item = p.ls > 0 || p.numbering == NumberKind::kBullet ||
                    p.numbering == NumberKind::kNumbered || has_marker_;
  // A \pnlvlcont paragraph with a list open stays in the current item without a new <li>. Without
  // an open list it closes nothing and stands alone.
  const bool continued = !item && p.numbering == NumberKind::kContinue && !c.lists.empty();
  if (item) {
    ListItem(c, p);
  } else if (!continued) {
    CloseLists(c);
  }
  const std::string style = ParagraphStyle(p, item || continued);
  const std::size_t before = c.html.size();
  c.html += "<p";
  if (!style.empty()) {
    c.html += " style=\"";
    AppendEscaped(c.html, style);
    c.html += "\"";
  }
  c.html += ">";
  c.html += paragraph_.empty() ? "<br>" : paragraph_;
  c.html += "</p>";
  // paragraph_ was counted as it was built, so only the <p> wrapper is counted here.
  Produced(c.html.size() - before - paragraph_.size());
  paragraph_.clear();
  marker_.clear();
  has_marker_ = false;
}

// Closes any table deeper than depth into its parent, then opens empty levels down to depth.
void Converter::EnterDepth(std::size_t depth) {
  depth = std::min(depth, kMaxTableDepth);
  while (tables_.size() > depth)
    CloseTable();
  while (tables_.size() < depth)
    tables_.emplace_back();
}

// Any pending cell becomes a cell, and pending cells become a final row. A table with no rows
// writes nothing. Open lists in the parent close first, and 15 counts "<table></table>".
void Converter::CloseTable() {
  const std::size_t depth = tables_.size();
  TableLevel table = std::move(tables_.back());
  tables_.pop_back();
  if (!table.cell.html.empty()) {
    CloseLists(table.cell);
    table.cells.push_back(std::move(table.cell.html));
  }
  if (!table.cells.empty()) AppendRow(table, depth);
  if (table.rows.empty()) return;
  Container& parent = ContainerAt(tables_.size());
  CloseLists(parent);
  Produced(15);
  parent.html += "<table>";
  parent.html += table.rows;
  parent.html += "</table>";
}

// EnterDepth makes tables_[depth - 1] exist. The forced paragraph end gives an empty cell
// "<p><br></p>". Cells per row stop at 10,000.
void Converter::EndCell(std::size_t depth) {
  depth = std::min(depth, kMaxTableDepth);
  EnterDepth(depth);
  EndParagraph(depth, true);
  TableLevel& t = tables_[depth - 1];
  CloseLists(t.cell);
  if (t.cells.size() < 10000) t.cells.push_back(std::move(t.cell.html));
  t.cell = Container{};
}

// Text still pending ends a cell first. Any other content left in the open cell becomes one more
// cell. A row is written only when it has cells.
void Converter::EndRow(std::size_t depth) {
  depth = std::min(depth, kMaxTableDepth);
  EnterDepth(depth);
  FlushRun();
  if (!paragraph_.empty()) EndCell(depth);
  TableLevel& t = tables_[depth - 1];
  if (!t.cell.html.empty()) {
    CloseLists(t.cell);
    t.cells.push_back(std::move(t.cell.html));
    t.cell = Container{};
  }
  if (!t.cells.empty()) AppendRow(t, depth);
}

// Each width is the right edge minus the previous edge, with \trleft for the first cell. For
// example, \trleft0 with \cellx2880 and \cellx5760 gives two cells of 2880 twips, which is 144pt
// each. A \clmrg cell is folded into the cell before it, adding its width and one to colspan.
void Converter::AppendRow(TableLevel& table, std::size_t depth) {
  const RowDefs& defs = Rows(depth);
  struct Cell {
    std::string html;
    int width = 0;
    int span = 1;
    const CellDef* def = nullptr;
  };
  std::vector<Cell> cells;
  for (std::size_t i = 0; i < table.cells.size(); ++i) {
    // Cells beyond the definitions get no width. They get a border only when the row draws
    // borders.
    const CellDef* def = i < defs.cells.size() ? &defs.cells[i] : nullptr;
    const int left = i == 0 ? defs.left : (i - 1 < defs.cells.size() ? defs.cells[i - 1].right : 0);
    const int width = def != nullptr ? def->right - left : 0;
    if (def != nullptr && def->merge == 2 && !cells.empty()) {
      cells.back().html += table.cells[i];
      cells.back().width += std::max(0, width);
      ++cells.back().span;
      continue;
    }
    cells.push_back(Cell{std::move(table.cells[i]), std::max(0, width), 1, def});
  }
  table.cells.clear();
  const std::size_t before = table.rows.size();
  std::size_t content = 0;
  table.rows += "<tr>";
  for (const Cell& cell : cells) {
    std::string style;
    if (cell.width > 0) style += "width:" + Twips(cell.width) + ";";
    if (cell.def != nullptr) {
      static constexpr std::array<std::string_view, 4> kSides = {"top", "left", "bottom", "right"};
      for (std::size_t side = 0; side < 4; ++side)
        if (defs.borders || cell.def->border[side])
          style += "border-" + std::string(kSides[side]) + ":1px solid #000;";
      if (const auto color = Color(cell.def->background))
        style += "background-color:" + HexColor(*color) + ";";
      if (cell.def->valign == 1) style += "vertical-align:middle;";
      if (cell.def->valign == 2) style += "vertical-align:bottom;";
    } else if (defs.borders) {
      style += "border:1px solid #000;";
    }
    if (!style.empty()) style.pop_back();
    table.rows += "<td";
    if (cell.span > 1) table.rows += " colspan=\"" + std::to_string(cell.span) + "\"";
    if (!style.empty()) {
      table.rows += " style=\"";
      AppendEscaped(table.rows, style);
      table.rows += "\"";
    }
    table.rows += ">";
    table.rows += cell.html;
    table.rows += "</td>";
    content += cell.html.size();
  }
  table.rows += "</tr>";
  // The cells' own content was counted when it was written, so only the row's markup is counted
  // here.
  Produced(table.rows.size() - before - content);
}

// Bitmaps store pixels, counted at 15 twips each. Metafiles store hundredths of a millimetre,
// times 1440/2540. For example, a 100-pixel bitmap at 50% scale gives 1500 * 50 / 100 = 750 twips,
// which is 37.5pt. The 64-bit math keeps large values from overflowing before the clamp.
void Converter::EndPicture(const State& parent, bool shown_in_body) {
  Picture& pic = picture_;
  const bool bitmap =
      pic.kind == "png" || pic.kind == "jpeg" || pic.kind == "dib" || pic.kind == "bmp";
  // Shown size in twips: the goal size, else the stored size (pixels for bitmaps, hundredths
  // of a millimetre for metafiles), times the scale.
  auto shown = [&](int goal, int stored, int scale) {
    std::int64_t twips = goal > 0 ? goal
                         : bitmap ? static_cast<std::int64_t>(std::max(0, stored)) * 15
                                  : static_cast<std::int64_t>(std::max(0, stored)) * 1440 / 2540;
    twips = twips * std::clamp(scale, 1, 1000) / 100;
    return static_cast<int>(std::clamp<std::int64_t>(twips, 0, kMaxTwips));
  };
  const int width = shown(pic.goal_width, pic.width, pic.scale_x);
  const int height = shown(pic.goal_height, pic.height, pic.scale_y);
  // A picture is drawn only when its group sat in the body and the enclosing text is not hidden.
  if (!shown_in_body || parent.chr.hidden) return;
  std::string size;
  if (width > 0) size += "width:" + Twips(width) + ";";
  if (height > 0) size += "height:" + Twips(height) + ";";
  std::string html;
  // Only PNG or JPEG data whose first bytes match the kind becomes an <img>, with content ids
  // numbered from 1.
  if ((pic.kind == "png" || pic.kind == "jpeg") && LooksLike(pic.bytes, pic.kind)) {
    BodyPart part;
    part.content_id = "rtf-picture-" + std::to_string(parts_.size() + 1) + "@quillmere";
    part.mime_type = pic.kind == "png" ? "image/png" : "image/jpeg";
    part.bytes = std::move(pic.bytes);
    html += "<img src=\"cid:" + part.content_id + "\" alt=\"\"";
    if (!size.empty()) {
      size.pop_back();
      html += " style=\"" + size + "\"";
    }
    html += ">";
    parts_.push_back(std::move(part));
  } else {
    // A kind we cannot show keeps its place on the page.
    if (width <= 0) size += "width:72pt;";
    if (height <= 0) size += "height:72pt;";
    html += "<span style=\"display:inline-block;" + size +
            "border:1px solid #999;box-sizing:border-box\"></span>";
  }
  pic = Picture{};
  // Inline writes out the pending run first and places the picture inside any open link.
  Inline(html);
}

}  // namespace

// Any step that pushes the output past the budget throws ConvertError out of this call.
RtfHtml RtfToHtml(std::string_view rtf) {
  return Converter(rtf).Run();
}

}  // namespace qm::html
