// RTF writer: font and colour tables gathered from the runs, each run preceded by its full
// character format, characters outside ASCII as \uN with a '?' fallback.
#include "converter/RtfWriter.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace qm::rtf {
namespace {

// Text is written in slices of about this many bytes, so that a paragraph of megabytes does
// not grow the output buffer to its size.
constexpr std::size_t kSliceBytes = 16 * 1024;
constexpr std::size_t kEmitBytes = 64 * 1024;

void WriteUnit(std::string& out, char32_t unit) {
  const int signed_unit = unit > 0x7FFF ? static_cast<int>(unit) - 0x10000 : static_cast<int>(unit);
  out += "\\u";
  out += std::to_string(signed_unit);
  out += '?';
}

// Writes text with RTF's special characters escaped; control characters other than tab and
// line break have no RTF form and are dropped.
void WriteText(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    // Runs of printable ASCII, most of any text, go in one step.
    std::size_t plain = i;
    while (plain < s.size()) {
      const auto c = static_cast<unsigned char>(s[plain]);
      if (c < 0x20 || c >= 0x7F || c == '\\' || c == '{' || c == '}') break;
      ++plain;
    }
    if (plain != i) {
      out.append(s, i, plain - i);
      i = plain;
      continue;
    }
    const utf8::Character character = utf8::Decode(s, i);
    const char32_t cp = character.code_point;
    i += character.length;
    if (cp == '\\' || cp == '{' || cp == '}') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\t') {
      out += "\\tab ";
    } else if (cp == 0x2028 || cp == '\n') {
      out += "\\line ";
    } else if (cp < 0x20 || cp == 0x7F) {
      continue;
    } else if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x10000) {
      WriteUnit(out, cp);
    } else {
      WriteUnit(out, 0xD800 + ((cp - 0x10000) >> 10));
      WriteUnit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
}

std::string FontFamily(const CharFormat& format) {
  std::string family = format.font;
  std::erase_if(family, [](char c) { return c == ';' || c == '{' || c == '}' || c == '\\'; });
  return family;
}

// Adds the format's font and colour to the tables unless they are there already.
void Collect(const CharFormat& format, std::vector<std::string>& fonts,
             std::vector<std::uint32_t>& colors) {
  std::string family = FontFamily(format);
  if (!family.empty() && std::find(fonts.begin(), fonts.end(), family) == fonts.end())
    fonts.push_back(std::move(family));
  if (std::find(colors.begin(), colors.end(), format.color) == colors.end())
    colors.push_back(format.color);
}

void WriteTables(std::string& out, const std::vector<std::string>& fonts,
                 const std::vector<std::uint32_t>& colors) {
  out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 ";
    WriteText(out, fonts[i]);
    out += ";}";
  }
  out += "}{\\colortbl;";
  for (std::uint32_t c : colors) {
    out += "\\red" + std::to_string((c >> 16) & 0xFF) + "\\green" +
           std::to_string((c >> 8) & 0xFF) + "\\blue" + std::to_string(c & 0xFF) + ";";
  }
  out += "}\r\n\\pard\\plain ";
}

void WriteRunFormat(std::string& out, const CharFormat& format,
                    const std::vector<std::string>& fonts,
                    const std::vector<std::uint32_t>& colors) {
  const std::string family = FontFamily(format);
  const auto font = family.empty() ? fonts.begin() : std::find(fonts.begin(), fonts.end(), family);
  const auto color = std::find(colors.begin(), colors.end(), format.color);
  out += "\\plain\\f" + std::to_string(font - fonts.begin());
  out += "\\fs" + std::to_string(std::clamp(format.half_points, 1, 3276));
  if (format.bold) out += "\\b";
  if (format.italic) out += "\\i";
  if (format.underline) out += "\\ul";
  out += "\\cf" + std::to_string(color - colors.begin() + 1);
  out += ' ';
}

}  // namespace

std::string WriteRtf(const Document& doc) {
  std::vector<std::string> fonts = {std::string(kDefaultFontFamily)};
  std::vector<std::uint32_t> colors;
  for (const Paragraph& p : doc.paragraphs)
    for (const Run& r : p.runs)
      Collect(r.format, fonts, colors);

  std::string out;
  WriteTables(out, fonts, colors);
  for (std::size_t pi = 0; pi < doc.paragraphs.size(); ++pi) {
    if (pi != 0) out += "\\par\r\n";
    for (const Run& r : doc.paragraphs[pi].runs) {
      WriteRunFormat(out, r.format, fonts, colors);
      WriteText(out, r.text);
    }
  }
  out += "}\r\n";
  return out;
}

RtfStreamWriter::RtfStreamWriter(std::span<const CharFormat> formats, Sink sink)
    : sink_(std::move(sink)), fonts_{std::string(kDefaultFontFamily)} {
  for (const CharFormat& f : formats)
    Collect(f, fonts_, colors_);
  WriteTables(buffer_, fonts_, colors_);
}

void RtfStreamWriter::Append(std::string_view text, const CharFormat& format) {
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view piece = text.substr(0, nl);
    if (!piece.empty() && !(in_run_ && run_format_ == format)) {
      WriteRunFormat(buffer_, format, fonts_, colors_);
      in_run_ = true;
      run_format_ = format;
    }
    while (!piece.empty()) {
      // A slice ends before a byte that starts a character (or an invalid byte): the writer
      // decodes from such bytes on either way, so slicing there changes no output.
      std::size_t end = std::min(piece.size(), kSliceBytes);
      while (end < piece.size() && (static_cast<unsigned char>(piece[end]) & 0xC0) == 0x80)
        ++end;
      WriteText(buffer_, piece.substr(0, end));
      piece.remove_prefix(end);
      if (buffer_.size() >= kEmitBytes) Emit();
    }
    if (nl == std::string_view::npos) break;
    buffer_ += "\\par\r\n";
    in_run_ = false;
    text.remove_prefix(nl + 1);
  }
}

void RtfStreamWriter::Finish() {
  buffer_ += "}\r\n";
  Emit();
}

void RtfStreamWriter::Emit() {
  if (buffer_.empty()) return;
  sink_(buffer_);
  buffer_.clear();
}

}  // namespace qm::rtf
