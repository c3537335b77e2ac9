// Writing the report's rows as CSV (RFC 4180) and as JSON.
#include "batch/Report.h"

#include <cctype>
#include <cstdio>
#include <string_view>

#include "text/Utf8.h"

namespace qm::batch {

namespace {

constexpr const char* kColumns[] = {"path",         "result", "output", "reason", "pages",
                                    "milliseconds", "index",  "shard",  "host",   "attachments"};

// Every text of the report as valid UTF-8 that still tells every file name apart: a byte that
// is not part of a UTF-8 character becomes "\xHH" (two upper-case hex digits) and a backslash
// becomes "\\", so that the original bytes can be had back and two names never become one.
std::string Reversible(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Character c = utf8::Decode(text, i);
    if (!c.well_formed) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[i]));
      out += escaped;
    } else if (text[i] == '\\') {
      out += "\\\\";
    } else {
      out.append(text, i, c.length);
    }
    i += c.length;
  }
  return out;
}

// Whether a spreadsheet would take the cell for a formula (tab and CR first: some take the rest
// for one); such a cell gets an apostrophe in front, inside quotes, as hardened CSV exports do.
// A cell that starts with an apostrophe of its own gets one more, so that reading the report
// back takes exactly one away.
bool LooksLikeFormula(const std::string& text) {
  return !text.empty() && std::string_view("=+-@\t\r'").find(text.front()) != std::string::npos;
}

std::string CsvField(const std::string& raw) {
  const std::string text = Reversible(raw);
  const bool formula = LooksLikeFormula(text);
  if (!formula && text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = formula ? "\"'" : "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string JsonString(const std::string& raw) {
  const std::string text = Reversible(raw);
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Character c = utf8::Decode(text, i);
    const char32_t code = c.code_point;
    if (code == '"') {
      out += "\\\"";
    } else if (code == '\\') {
      out += "\\\\";
    } else if (code == '\n') {
      out += "\\n";
    } else if (code == '\r') {
      out += "\\r";
    } else if (code == '\t') {
      out += "\\t";
    } else if (code < 0x20 || code == 0x2028 || code == 0x2029) {
      // Control characters, and the two separators a script's own parser may trip on.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(code));
      out += escaped;
    } else {
      out.append(text, i, c.length);
    }
    i += c.length;
  }
  out += '"';
  return out;
}

}  // namespace

std::string FromReversible(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
    } else if (text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (text[i + 1] == 'x' && i + 3 < text.size() &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

const char* ResultName(Result result) {
  switch (result) {
    case Result::kPrinted:
      return "printed";
    case Result::kFailed:
      return "failed";
    case Result::kSkipped:
      return "skipped";
  }
  return "skipped";
}

std::optional<Result> ResultNamed(std::string_view name) {
  for (const Result result : {Result::kPrinted, Result::kFailed, Result::kSkipped}) {
    if (name == ResultName(result)) return result;
  }
  return std::nullopt;
}

std::string CsvReport(const std::vector<Row>& rows) {
  std::string out;
  for (const char* column : kColumns) {
    if (column != kColumns[0]) out += ',';
    out += column;
  }
  out += "\r\n";
  for (const Row& row : rows) {
    out += CsvField(row.path) + ',' + ResultName(row.result) + ',' + CsvField(row.output) + ',' +
           CsvField(row.reason) + ',' + std::to_string(row.pages) + ',' +
           std::to_string(row.milliseconds) + ',' + std::to_string(row.index) + ',' +
           CsvField(row.shard) + ',' + CsvField(row.host) + ',' + CsvField(row.attachments) +
           "\r\n";
  }
  return out;
}

std::string JsonReport(const std::vector<Row>& rows) {
  std::string out = "[";
  bool first = true;
  for (const Row& row : rows) {
    out += first ? "\n" : ",\n";
    first = false;
    out += "  {\"path\": " + JsonString(row.path) + ", \"result\": \"" + ResultName(row.result) +
           "\", \"output\": " + JsonString(row.output) + ", \"reason\": " + JsonString(row.reason) +
           ", \"pages\": " + std::to_string(row.pages) +
           ", \"milliseconds\": " + std::to_string(row.milliseconds) +
           ", \"index\": " + std::to_string(row.index) + ", \"shard\": " + JsonString(row.shard) +
           ", \"host\": " + JsonString(row.host) +
           ", \"attachments\": " + JsonString(row.attachments) + "}";
  }
  out += first ? "]\n" : "\n]\n";
  return out;
}

std::string ReportText(const std::vector<Row>& rows, ReportFormat format) {
  return format == ReportFormat::kJson ? JsonReport(rows) : CsvReport(rows);
}

}  // namespace qm::batch
