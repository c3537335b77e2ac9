// Header rules of the printed message header: From, To and Subject gather the text after the
// first colon of every matching line (further colons removed); Date comes from the last line.
#include "converter/TransportHeaders.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "converter/ConvertError.h"
#include "converter/TextCodec.h"
#include "text/AsciiCase.h"
#include "text/Utf8.h"

namespace qm {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back()))
    s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> SplitLines(std::string_view s) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= s.size()) {
    const std::size_t nl = s.find('\n', start);
    const std::size_t end = nl == std::string_view::npos ? s.size() : nl;
    lines.push_back(s.substr(start, end - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> DecodeBase64(std::string_view s) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else if (c == '=')
      break;
    else if (IsBlank(c))
      continue;  // blanks inside the encoded text, as some mailers write it
    else
      return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

std::string DecodeQ(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '_') {
      out += ' ';
    } else if (s[i] == '=' && i + 2 < s.size() + 0 && HexDigit(s[i + 1]) >= 0 &&
               HexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

struct EncodedWord {
  std::size_t length = 0;  // of the whole "=?...?=" text
  std::uint32_t code_page = 0;
  std::string bytes;
};

// Parses an encoded word at the start of s; nullopt when it is not one we can decode. Real
// mailers write blanks inside the encoded text, and mail readers decode such words: a word is
// taken as long as it starts "=?charset?B?" or "=?charset?Q?" and its "?=" ends it on the same
// line.
std::optional<EncodedWord> ParseEncodedWord(std::string_view s) {
  s = s.substr(0, s.find_first_of("\r\n"));
  if (s.size() < 8 || s.substr(0, 2) != "=?") return std::nullopt;
  const std::size_t q1 = s.find('?', 2);
  if (q1 == std::string_view::npos || q1 + 2 >= s.size() || s[q1 + 2] != '?') return std::nullopt;
  const std::size_t end = s.find("?=", q1 + 3);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view payload = s.substr(q1 + 3, end - q1 - 3);
  std::string_view charset = s.substr(2, q1 - 2);
  charset = charset.substr(0, charset.find('*'));  // RFC 2231 language suffix
  const auto cp = text::CodePageFromCharsetName(charset);
  if (!cp) return std::nullopt;
  EncodedWord w;
  w.length = end + 2;
  w.code_page = *cp;
  const char enc = LowerAscii(s[q1 + 1]);
  if (enc == 'b') {
    auto bytes = DecodeBase64(payload);
    if (!bytes) return std::nullopt;
    w.bytes = std::move(*bytes);
  } else if (enc == 'q') {
    w.bytes = DecodeQ(payload);
  } else {
    return std::nullopt;
  }
  return w;
}

// The value text after the first colon of a "Name: " line, decoded, colons removed.
std::string Contribution(std::string_view line) {
  std::string value = DecodeEncodedWords(line.substr(line.find(':') + 1));
  std::erase(value, ':');
  return value;
}

std::string Finish(std::string value) {
  if (!value.empty() && value.back() == '\0') value.pop_back();
  return std::string(Trim(value));
}

bool IsDigits(std::string_view s, std::size_t min_len, std::size_t max_len) {
  if (s.size() < min_len || s.size() > max_len) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int ToInt(std::string_view s) {
  int v = 0;
  for (char c : s)
    v = v * 10 + (c - '0');
  return v;
}

}  // namespace

std::string UnfoldHeaders(std::string_view headers) {
  std::string out;
  bool first = true;
  for (std::string_view line : SplitLines(headers)) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!first && !line.empty() && IsBlank(line.front())) {
      // A continuation: the line break and its run of blanks become one space, so a folded
      // recipient list does not print with tabs inside it.
      std::size_t text_start = 0;
      while (text_start < line.size() && IsBlank(line[text_start]))
        ++text_start;
      out += ' ';
      out += line.substr(text_start);
      continue;
    }
    if (!first) out += '\n';
    out += line;
    first = false;
  }
  return out;
}

std::string DecodeEncodedWords(std::string_view value) {
  std::string out;
  std::string run_bytes;  // bytes of adjacent encoded words in one charset
  std::uint32_t run_cp = 0;
  std::string gap;  // blanks after an encoded word, dropped if another one follows
  bool after_word = false;
  auto flush_run = [&] {
    if (!run_bytes.empty()) out += text::DecodeCodePage(run_bytes, run_cp);
    run_bytes.clear();
  };
  for (std::size_t i = 0; i < value.size();) {
    if (value[i] == '=' && i + 1 < value.size() && value[i + 1] == '?') {
      if (auto w = ParseEncodedWord(value.substr(i))) {
        if (!after_word || w->code_page != run_cp) flush_run();
        run_cp = w->code_page;
        run_bytes += w->bytes;
        gap.clear();
        after_word = true;
        i += w->length;
        continue;
      }
    }
    if (after_word && IsSpace(value[i])) {
      gap += value[i++];
      continue;
    }
    flush_run();
    out += gap;
    gap.clear();
    after_word = false;
    out += value[i++];
  }
  flush_run();
  out += gap;
  return utf8::IsValid(out) ? out : utf8::Sanitize(out);
}

std::string FormatDateSent(std::string_view value) {
  std::vector<std::string_view> words;
  for (std::size_t i = 0; i < value.size();) {
    while (i < value.size() && IsSpace(value[i]))
      ++i;
    const std::size_t start = i;
    while (i < value.size() && !IsSpace(value[i]))
      ++i;
    if (i > start) words.push_back(value.substr(start, i - start));
  }
  // The four words before the time (weekday, day, month, year) are taken as they are, in
  // whatever language the sender's mailer wrote them; only the time needs a form.
  const ConvertError bad("The Date header does not have the form \"Mon, 6 Dec 2021 19:05:09\"");
  if (words.size() < 5) throw bad;
  const std::string_view time = words[4];
  const std::size_t c1 = time.find(':');
  const std::size_t c2 = c1 == std::string_view::npos ? c1 : time.find(':', c1 + 1);
  if (c2 == std::string_view::npos) throw bad;
  const std::string_view hour = time.substr(0, c1);
  const std::string_view minute = time.substr(c1 + 1, c2 - c1 - 1);
  const std::string_view second = time.substr(c2 + 1);
  if (!IsDigits(hour, 1, 2) || !IsDigits(minute, 1, 2) || !IsDigits(second, 1, 2) ||
      ToInt(hour) > 23 || ToInt(minute) > 59 || ToInt(second) > 60)
    throw bad;

  const int h = ToInt(hour);
  std::string hour_text;
  std::string_view half;
  if (h > 12) {
    hour_text = std::to_string(h - 12), half = " PM";
  } else if (h == 12) {
    hour_text = "12", half = " PM";
  } else if (h == 0) {
    hour_text = "12", half = " AM";
  } else {
    hour_text = std::string(hour), half = " AM";
  }
  std::string out;
  for (std::size_t i = 0; i < 4; ++i) {
    out += words[i];
    out += ' ';
  }
  out += hour_text;
  out += ':';
  out += minute;
  out += ':';
  out += second;
  out += half;
  return out;
}

HeaderValues ExtractHeaderValues(std::string_view transport_headers) {
  const std::string unfolded = UnfoldHeaders(transport_headers);
  std::string from, to, subject;
  std::optional<std::string_view> date_line;
  for (std::string_view line : SplitLines(unfolded)) {
    if (line.starts_with("From: ")) from += Contribution(line);
    if (line.starts_with("To: ")) to += Contribution(line);
    if (line.starts_with("Subject: ")) subject += Contribution(line);
    if (line.starts_with("Date: ")) date_line = line;
  }
  HeaderValues v;
  v.from = Finish(std::move(from));
  v.to = Finish(std::move(to));
  v.subject = Finish(std::move(subject));
  if (v.from.empty()) throw ConvertError("The transport headers have no sender (From) value");
  if (v.to.empty()) throw ConvertError("The transport headers have no recipient (To) value");
  if (v.subject.empty()) throw ConvertError("The transport headers have no Subject value");
  if (!date_line) throw ConvertError("The transport headers have no Date line");
  std::string date = DecodeEncodedWords(date_line->substr(5));
  if (!date.empty() && date.back() == '\0') date.pop_back();
  v.date_sent = Finish(FormatDateSent(date));
  return v;
}

}  // namespace qm
