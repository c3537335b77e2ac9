// Writing the report's rows as CSV (RFC 4180) and as JSON.
#include "batch/Report.h"

#include <cstdio>

#include "text/Utf8.h"

namespace qm::batch {

namespace {

constexpr const char* kColumns[] = {"path", "result", "output", "reason", "pages", "milliseconds",
                                    "attachments"};

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Character c = utf8::Decode(text, i);
    if (!c.well_formed) {
      out += "\xEF\xBF\xBD";  // U+FFFD for the byte that starts no character
      i += 1;
      continue;
    }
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
           std::to_string(row.milliseconds) + ',' + CsvField(row.attachments) + "\r\n";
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
           ", \"attachments\": " + JsonString(row.attachments) + "}";
  }
  out += first ? "]\n" : "\n]\n";
  return out;
}

std::string ReportText(const std::vector<Row>& rows, ReportFormat format) {
  return format == ReportFormat::kJson ? JsonReport(rows) : CsvReport(rows);
}

}  // namespace qm::batch
