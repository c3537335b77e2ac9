// Inputs for the converter benchmarks, made with our own writer: realistic RTF bodies and
// received messages of a chosen size, deterministic from run to run.
#include "tests/bench/BenchFixtures.h"

#include <array>
#include <string_view>

#include "msgwriter/MessageWriter.h"

namespace qm::bench {
namespace {

// Forty-eight words that mix plain ASCII with accented, Cyrillic and symbol words, so the RTF
// escaper below meets literal, code-page and Unicode cases; Sentence picks one by Next() % 48.
constexpr std::array<std::string_view, 48> kWords = {
    "the",      "schedule",  "and",         "we",      "will",   "review",   "delivery", "of",
    "pilot",    "units",     "before",      "Friday",  "please", "confirm",  "with",     "your",
    "team",     "that",      "calibration", "report",  "is",     "attached", "to",       "this",
    "message",  "Grüße",     "café",        "naïve",   "€",      "—",        "meeting",  "budget",
    "quarter",  "customer",  "order",       "invoice", "number", "shipping", "address",  "update",
    "firmware", "enclosure", "tests",       "results", "Straße", "Привет",   "déjà",     "vu"};

// A linear congruential generator: the same seed always gives the same sequence, which keeps every
// fixture identical across runs. Next drops the low 8 bits of the state, because those bits repeat
// with short periods in this kind of generator.
struct Random {
  std::uint32_t state;
  std::uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

// Builds 6 to 17 words (6 + Next() % 12). A leading ASCII lowercase letter is capitalised by
// subtracting 32, so 'p' (112) becomes 'P' (80); words that start with a non-ASCII character, such
// as "€", stay as they are.
std::string Sentence(Random& r) {
  std::string s;
  const std::uint32_t n = 6 + r.Next() % 12;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (i > 0) s += ' ';
    std::string_view w = kWords[r.Next() % kWords.size()];
    if (i == 0 && w[0] >= 'a' && w[0] <= 'z') {
      s += static_cast<char>(w[0] - 32);
      s += w.substr(1);
    } else {
      s += w;
    }
  }
  // About one sentence in five ends with a comma instead of a full stop.
  return s + (r.Next() % 5 == 0 ? "," : ".");
}

// Works on UTF-16 units, so each character of the word list is one unit. Braces and backslashes
// are escaped; other ASCII goes through literally.
void AppendRtfEscaped(std::string& out, std::string_view utf8) {
  const std::u16string units = utf8::ToUtf16(utf8);
  for (char16_t c : units) {
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c == 0xE9 || c == 0xFC || c == 0xDF || c == 0xEF) {
      // Latin-1 letters as code-page escapes, the rest as Unicode escapes, as clients mix them.
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\'";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      const int n = c > 32767 ? static_cast<int>(c) - 65536 : static_cast<int>(c);
      out += "\\u" + std::to_string(n) + "?";
    }
  }
}

}  // namespace

// Adds whole paragraphs of 2 to 6 sentences until the length in UTF-8 bytes reaches the target, so
// the result overshoots by up to one paragraph; a target of 0 gives an empty string.
std::string MakeMailText(std::size_t bytes, std::uint32_t seed) {
  Random r{seed};
  std::string out;
  while (out.size() < bytes) {
    const std::uint32_t sentences = 2 + r.Next() % 5;
    for (std::uint32_t i = 0; i < sentences; ++i) {
      if (i > 0) out += ' ';
      out += Sentence(r);
    }
    out += "\r\n\r\n";
  }
  return out;
}

// The length check counts the header, so a target smaller than the header gives a body with no
// paragraphs.
std::string MakeRtfBody(std::size_t bytes, bool from_html, std::uint32_t seed) {
  Random r{seed};
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033";
  if (from_html) out += "\\fromhtml1 \\fbidis";
  out +=
      "{\\fonttbl{\\f0\\fswiss\\fcharset0 Calibri;}{\\f1\\froman\\fcharset0 Times New Roman;}"
      "{\\f2\\fmodern\\fcharset0 Courier New;}{\\f3\\fswiss\\fcharset204 Arial Cyr;}}\r\n"
      "{\\colortbl ;\\red0\\green0\\blue255;\\red31\\green56\\blue100;}\r\n"
      "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1\r\n";
  if (from_html)
    out += "{\\*\\htmltag19 <html>}{\\*\\htmltag34 <head>}{\\*\\htmltag50 <body lang=EN-GB>}\r\n";
  while (out.size() < bytes) {
    if (from_html) out += "{\\*\\htmltag64 <p class=MsoNormal>}\\htmlrtf {\\htmlrtf0 ";
    out += "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang9 ";
    const std::uint32_t sentences = 2 + r.Next() % 5;
    for (std::uint32_t i = 0; i < sentences; ++i) {
      const std::uint32_t style = r.Next() % 8;
      if (style == 0) out += "{\\b ";
      if (style == 1) out += "{\\i ";
      if (style == 2) out += "{\\cf1\\ul ";
      AppendRtfEscaped(out, Sentence(r));
      if (style <= 2) out += "}";
      out += ' ';
    }
    out += "\\par\r\n";
    if (from_html) out += "\\htmlrtf0 }\\htmlrtf0 {\\*\\htmltag72 </p>}\r\n";
  }
  if (from_html) out += "{\\*\\htmltag58 </body>}{\\*\\htmltag27 </html>}";
  // Closes the \rtf1 group opened on the first line.
  out += "}\r\n";
  return out;
}

std::vector<std::uint8_t> MakeReceivedMessage(std::size_t file_bytes, bool from_html) {
  // The compressed RTF, the plain text and the HTML share the file about equally; one
  // correction step brings the size close enough to the target.
  double scale = 0.9;
  std::vector<std::uint8_t> file;
  // Each pass scales by target / actual size. For example, with a 100000-byte target, the first
  // pass asks for 30000 bytes of text; if the file comes out at 120000 bytes, scale becomes 0.75
  // and the next pass asks for 25000. The file from the third pass is returned.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto text_bytes = static_cast<std::size_t>(static_cast<double>(file_bytes) * scale / 3.0);
    testing::MessageBuilder m;
    m.SetSubject("Weekly report: pilot build and calibration");
    m.SetTransportHeaders(
        "Received: from mail.fernhollow.example (mail.fernhollow.example [192.0.2.25])\r\n"
        "\tby mx.quillmere.example with ESMTPS id 4F7A2B; Mon, 6 Dec 2021 19:05:09 +0000\r\n"
        "From: Margaret Ellery <m.ellery@fernhollow.example>\r\n"
        "To: Tomasz Wierzbicki <t.wierzbicki@fernhollow.example>,\r\n"
        "\tPriya Raman <p.raman@fernhollow.example>\r\n"
        "Subject: Weekly report: pilot build and\r\n calibration\r\n"
        "Date: Mon, 6 Dec 2021 19:05:09 +0000\r\n"
        "MIME-Version: 1.0\r\n\r\n");
    m.SetSender("Margaret Ellery", "m.ellery@fernhollow.example");
    m.SetDisplayTo("Tomasz Wierzbicki; Priya Raman");
    m.SetCodePage(1252).SetSubmitTime(1638817509);
    m.SetBody(MakeMailText(text_bytes / 2));  // UTF-16 doubles it
    m.SetRtfBody(MakeRtfBody(text_bytes * 2, from_html));
    // Seed 7 makes the HTML text differ from the plain body, which uses the default seed 1.
    m.SetHtml("<html><body><p>" + MakeMailText(text_bytes, 7) + "</p></body></html>");
    m.AddRecipient("Tomasz Wierzbicki", "t.wierzbicki@fernhollow.example");
    m.AddRecipient("Priya Raman", "p.raman@fernhollow.example");
    file = m.Build();
    scale *= static_cast<double>(file_bytes) / static_cast<double>(file.size());
  }
  return file;
}

}  // namespace qm::bench
