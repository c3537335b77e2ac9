// Native RTF fixtures: a font and colour table, the list tables when lists are used, and the
// body as built.
#include "msgwriter/RtfBuilder.h"

#include <array>
#include <cstdio>

#include "text/Utf8.h"

namespace qm::testing {
namespace {

// Windows-1252 bytes 0x80..0x9F; 0xA0..0xFF are Latin-1.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Code points below 0x80 and from 0xA0 to 0xFF map to the byte of the same value. Others are
// looked up in the 0x80..0x9F table. Its zero slots can never match, because 0 already returned at
// the first test. For example, U+20AC is found at index 0, giving byte 0x80. The result is -1 when
// no byte exists.
int Windows1252Byte(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp >= 0xA0 && cp <= 0xFF) return static_cast<int>(cp);
  for (std::size_t i = 0; i < kWindows1252High.size(); ++i)
    if (kWindows1252High[i] == cp) return static_cast<int>(0x80 + i);
  return -1;
}

// Writes \'hh with two lowercase hex digits of the low eight bits. The 8-byte buffer holds the
// four characters and the terminator.
void AppendHexByte(std::string& out, int b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\'%02x", b & 0xFF);
  out += buf;
}

void AppendUnicode(std::string& out, char32_t cp) {
  auto unit = [&](std::uint32_t u) {
    out += "\\u" + std::to_string(static_cast<std::int16_t>(static_cast<std::uint16_t>(u))) + "?";
  };
  if (cp >= 0x10000) {
    cp -= 0x10000;
    unit(0xD800 + (cp >> 10));
    unit(0xDC00 + (cp & 0x3FF));
  } else {
    unit(cp);
  }
}

// Fonts f0 to f3, with f2 the Symbol font the bullets use. The colour table starts with an empty
// automatic entry, so \cf1 is black, \cf2 blue (used by Link) and \cf3 red.
constexpr std::string_view kHeader =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}"
    "{\\f1\\fswiss\\fcharset0 Arial;}{\\f2\\fnil\\fcharset2 Symbol;}{\\f3\\fmodern Courier New;}}"
    "\r\n{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red255\\green0\\blue0;}\r\n";

// Two lists: listid1 holds bullets reached through \ls1, and listid2 holds numbers through \ls2.
// BulletList and NumberedList write those \ls values, and Build adds this block only when one of
// them ran.
constexpr std::string_view kListTables =
    "{\\*\\listtable{\\list\\listtemplateid1\\listhybrid{\\listlevel\\levelnfc23\\levelnfcn23"
    "\\leveljc0\\levelstartat1{\\leveltext\\'01\\'b7;}{\\levelnumbers;}\\f2\\fi-360\\li720}"
    "{\\listlevel\\levelnfc23\\levelstartat1{\\leveltext\\'01o;}{\\levelnumbers;}\\fi-360\\li1440}"
    "{\\listname ;}\\listid1}"
    "{\\list\\listtemplateid2{\\listlevel\\levelnfc0\\levelnfcn0\\leveljc0\\levelstartat1"
    "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid2}}\r\n"
    "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}"
    "{\\listoverride\\listid2\\listoverridecount0\\ls2}}\r\n";

}  // namespace

// Built once on first call and returned by reference, so every caller shares the same bytes.
const std::vector<std::uint8_t>& TinyPng() {
  static const std::vector<std::uint8_t> kPng = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
      0x00, 0x7B, 0x40, 0xE8, 0xDD, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
      0x9C, 0x63, 0xF8, 0xCF, 0x00, 0x04, 0xFF, 0x01, 0x07, 0x00, 0x01, 0xFF, 0xE2, 0x23,
      0x9E, 0x59, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  return kPng;
}

void AppendRtfText(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Character character = utf8::Decode(text, i);
    i += character.length;
    const char32_t cp = character.code_point;
    if (cp == '\\' || cp == '{' || cp == '}') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\t') {
      out += "\\tab ";
    } else if (cp < 0x20 || cp == 0x7F) {
      AppendHexByte(out, static_cast<int>(cp));
    } else if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (const int b = Windows1252Byte(cp); b >= 0) {
      AppendHexByte(out, b);
    } else {
      AppendUnicode(out, cp);
    }
  }
}

// \pard\plain resets paragraph and character formatting, so nothing from an earlier paragraph
// carries over. The space after props ends the last control word, so text starting with a letter
// is not read as part of it. For example, props "\\qc\\b" with text "Hi" gives "\pard\plain \qc\b
// Hi\par".
RtfBuilder& RtfBuilder::Paragraph(std::string_view text, std::string_view props) {
  body_ += "\\pard\\plain ";
  body_ += props;
  if (!props.empty()) body_ += ' ';
  AppendRtfText(body_, text);
  body_ += "\\par\r\n";
  return *this;
}

// Cell right edges are running sums of the widths: {2000, 3000} gives \cellx2000\cellx5000. The
// row definition is built once and written before and after each row's cells. The closing \pard
// ends the table paragraph state for whatever follows.
RtfBuilder& RtfBuilder::Table(const std::vector<std::vector<std::string>>& rows,
                              const std::vector<int>& widths, bool borders) {
  std::string row_defs = "\\trowd\\trgaph108\\trleft0";
  int right = 0;
  for (int w : widths) {
    if (borders)
      row_defs +=
          "\\clbrdrt\\brdrs\\brdrw10 \\clbrdrl\\brdrs\\brdrw10 \\clbrdrb\\brdrs\\brdrw10 "
          "\\clbrdrr\\brdrs\\brdrw10 ";
    right += w;
    row_defs += "\\cellx" + std::to_string(right);
  }
  for (const auto& row : rows) {
    body_ += row_defs + "\r\n";
    for (const std::string& cell : row) {
      body_ += "\\pard\\plain\\intbl ";
      AppendRtfText(body_, cell);
      body_ += "\\cell ";
    }
    body_ += row_defs + "\\row\r\n";  // the row's properties again, as Word repeats them
  }
  body_ += "\\pard\r\n";
  return *this;
}

// Setting lists_ makes Build emit the list tables. \listtext carries the visible bullet (\'b7 in
// the Symbol font) for readers that ignore the list table.
RtfBuilder& RtfBuilder::BulletList(const std::vector<std::string>& items) {
  lists_ = true;
  for (const std::string& item : items) {
    body_ += "\\pard\\plain\\fi-360\\li720\\ls1\\ilvl0 {\\listtext\\f2 \\'b7\\tab}";
    AppendRtfText(body_, item);
    body_ += "\\par\r\n";
  }
  return *this;
}

// The \listtext numbers count up from start: start 3 with two items writes "3." then "4.".
RtfBuilder& RtfBuilder::NumberedList(const std::vector<std::string>& items, int start) {
  lists_ = true;
  int n = start;
  for (const std::string& item : items) {
    body_ +=
        "\\pard\\plain\\fi-360\\li720\\ls2\\ilvl0 {\\listtext " + std::to_string(n++) + ".\\tab}";
    AppendRtfText(body_, item);
    body_ += "\\par\r\n";
  }
  return *this;
}

// The \pn destination goes only into the first item. There is no \pard between items, so the later
// paragraphs keep its numbering and indents. With no items, only "\pard" followed by "\pard" is
// written.
RtfBuilder& RtfBuilder::OldBulletList(const std::vector<std::string>& items) {
  body_ += "\\pard";
  bool first = true;
  for (const std::string& item : items) {
    body_ += "{\\pntext\\f2\\'b7\\tab}";
    if (first) body_ += "{\\*\\pn\\pnlvlblt\\pnf2\\pnindent0{\\pntxtb\\'b7}}\\fi-360\\li720 ";
    first = false;
    AppendRtfText(body_, item);
    body_ += "\\par\r\n";
  }
  body_ += "\\pard\r\n";
  return *this;
}

// The target sits inside the field instruction and the text inside the field result. The result is
// underlined and drawn in colour 2, blue in kHeader.
RtfBuilder& RtfBuilder::Link(std::string_view target, std::string_view text) {
  body_ += "\\pard\\plain {\\field{\\*\\fldinst{HYPERLINK \"";
  AppendRtfText(body_, target);
  body_ += "\"}}{\\fldrslt{\\ul\\cf2 ";
  AppendRtfText(body_, text);
  body_ += "}}}\\par\r\n";
  return *this;
}

// \picw and \pich are fixed at 100, while the goal sizes and the scale (a percentage applied to
// both axes) come from the caller.
RtfBuilder& RtfBuilder::Picture(const std::vector<std::uint8_t>& bytes, std::string_view kind,
                                int goal_width, int goal_height, int scale, bool binary) {
  body_ += "\\pard\\plain {\\*\\shppict{\\pict\\" + std::string(kind) + "\\picw100\\pich100" +
           "\\picwgoal" + std::to_string(goal_width) + "\\pichgoal" + std::to_string(goal_height) +
           "\\picscalex" + std::to_string(scale) + "\\picscaley" + std::to_string(scale) +
           "{\\*\\blipuid 0123456789abcdef0123456789abcdef}";
  // \bin must be followed by exactly the stated byte count. The space ends the control word before
  // the raw bytes begin.
  if (binary) {
    body_ += "\\bin" + std::to_string(bytes.size()) + " ";
    body_.append(bytes.begin(), bytes.end());
  } else {
    body_ += "\r\n";
    static constexpr char kDigits[] = "0123456789abcdef";
    // Two lowercase hex digits per byte, with a line break after every 64 bytes. For 130 bytes,
    // breaks follow bytes 63 and 127.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      body_ += kDigits[bytes[i] >> 4];
      body_ += kDigits[bytes[i] & 0xF];
      if (i % 64 == 63) body_ += "\r\n";
    }
  }
  // The picture again as a metafile, for readers that know no other kind.
  body_ += "}}{\\nonshppict{\\pict\\wmetafile8\\picw100\\pich100 0100090000}}\\par\r\n";
  return *this;
}

RtfBuilder& RtfBuilder::Raw(std::string_view rtf) {
  body_ += rtf;
  return *this;
}

std::string RtfBuilder::Build() const {
  std::string out(kHeader);
  if (lists_) out += kListTables;
  out += "\\viewkind4\\uc1\r\n";
  out += body_;
  out += "}\r\n";
  return out;
}

}  // namespace qm::testing
