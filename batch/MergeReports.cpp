// Reading our own CSV (RFC 4180) and JSON reports back, and joining a job's shards.
#include "batch/MergeReports.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

#include "text/Utf8.h"

namespace qm::batch {

namespace {

using Record = std::map<std::string, std::string>;

[[noreturn]] void Bad(const std::string& why) {
  throw std::runtime_error(why);
}

template <typename Number>
Number ToNumber(const std::string& text, const char* column) {
  Number value{};
  const char* end = text.data() + text.size();
  auto [last, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || last != end)
    Bad(std::string("the column '") + column + "' holds '" + text + "', not a number");
  return value;
}

// The fields of every record, in order; the header's first.
std::vector<std::vector<std::string>> CsvRecords(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  bool was_quoted = false;  // the field began with a quote
  // A quoted field that starts with an apostrophe had one put in front by the writer.
  const auto finish_field = [&] {
    // Runs just before each field is pushed, so the quoted flag never carries over to the next
    // field.
    if (was_quoted && !field.empty() && field.front() == '\'') field.erase(0, 1);
    was_quoted = false;
  };
  bool any = false;  // something of the record was read
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    if (c == '"') {
      // A quote in the middle of a field, as in ab"c", starts quoting without marking the field as
      // quoted, so its leading apostrophe, if any, is kept.
      if (field.empty()) was_quoted = true;
      quoted = true;
      // Setting `any` here keeps a line holding only "" as one record with one empty field, rather
      // than dropping it as a blank line.
      any = true;
    } else if (c == ',') {
      finish_field();
      record.push_back(std::move(field));
      field.clear();
      any = true;
    } else if (c == '\r' || c == '\n') {
      // CR LF, a lone CR and a lone LF each end a record; CR LF is consumed as one, so it does not
      // also yield an empty line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      // A line with nothing on it is skipped, while "a,,b" gives three fields because each comma
      // sets `any`.
      if (any || !field.empty()) {
        finish_field();
        record.push_back(std::move(field));
        records.push_back(std::move(record));
      }
      was_quoted = false;
      field.clear();
      record.clear();
      any = false;
    } else {
      field += c;
      any = true;
    }
  }
  // The text may end without a final line break: an open quote is then refused, and whatever was
  // read becomes the last record.
  if (quoted) Bad("a quoted field is not closed");
  if (any || !field.empty()) {
    finish_field();
    record.push_back(std::move(field));
    records.push_back(std::move(record));
  }
  return records;
}

// Turns records into maps keyed by the header line's names, so columns are found wherever they
// stand; a text holding only the header gives no rows, and when two header cells share a name the
// later column's value wins.
std::vector<Record> CsvRows(const std::string& text) {
  std::vector<std::vector<std::string>> records = CsvRecords(text);
  if (records.empty()) Bad("it is empty: not even the header line is there");
  const std::vector<std::string>& header = records.front();
  std::vector<Record> rows;
  // Each later record must have exactly as many fields as the header; the number in the message
  // counts records from 1, with the header as the first.
  for (std::size_t r = 1; r < records.size(); ++r) {
    if (records[r].size() != header.size())
      Bad("line " + std::to_string(r + 1) + " has " + std::to_string(records[r].size()) +
          " fields, the header " + std::to_string(header.size()));
    Record row;
    for (std::size_t c = 0; c < header.size(); ++c)
      row[header[c]] = records[r][c];
    rows.push_back(std::move(row));
  }
  return rows;
}

// Just enough JSON for our reports: an array of objects whose values are strings or numbers.
class JsonReader {
 public:
  // Holds a reference to `text`, so the string must outlive the reader; ParseReport builds and
  // uses it in one expression.
  explicit JsonReader(const std::string& text) : text_(text) {}

  // Accepts [] or [object, object, ...] with whitespace between tokens; a trailing comma is
  // refused because Object then finds no '{', and so is anything but whitespace after the closing
  // bracket.
  std::vector<Record> Rows() {
    std::vector<Record> rows;
    Expect('[');
    if (Peek() == ']') {
      ++at_;
    } else {
      for (;;) {
        rows.push_back(Object());
        if (Peek() == ',') {
          ++at_;
          continue;
        }
        Expect(']');
        break;
      }
    }
    if (Peek() != '\0') Bad("there is more after the report's array");
    return rows;
  }

 private:
  // Skips JSON whitespace and returns the next byte without consuming it, or '\0' at the end,
  // which no caller accepts as a token.
  char Peek() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
      ++at_;
    return at_ < text_.size() ? text_[at_] : '\0';
  }
  void Expect(char c) {
    if (Peek() != c) Bad(std::string("'") + c + "' expected at byte " + std::to_string(at_));
    ++at_;
  }
  // A key given twice keeps its last value; a value is a string when it starts with a quote,
  // otherwise whatever Number reads.
  Record Object() {
    Record row;
    Expect('{');
    if (Peek() == '}') {
      ++at_;
      return row;
    }
    for (;;) {
      std::string key = String();
      Expect(':');
      row[std::move(key)] = Peek() == '"' ? String() : Number();
      if (Peek() == ',') {
        ++at_;
        continue;
      }
      Expect('}');
      return row;
    }
  }
  // Takes the longest run of digits, signs, dots and e or E as the value's text without checking
  // its shape; true, false, null, objects and arrays stop at their first byte and are refused
  // here, and numeric columns are checked later by ToNumber.
  std::string Number() {
    const std::size_t start = at_;
    while (at_ < text_.size() &&
           (std::isdigit(static_cast<unsigned char>(text_[at_])) || text_[at_] == '-' ||
            text_[at_] == '+' || text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E'))
      ++at_;
    if (at_ == start) Bad("a value expected at byte " + std::to_string(at_));
    return text_.substr(start, at_ - start);
  }
  // Needs exactly four hex digits, in either case, at `at_`; fewer bytes left, or any byte that is
  // not a hex digit, is refused.
  unsigned Hex4() {
    if (at_ + 4 > text_.size()) Bad("a \\u escape is cut short");
    unsigned value = 0;
    auto [last, error] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, value, 16);
    if (error != std::errc() || last != text_.data() + at_ + 4) Bad("a \\u escape is not hex");
    at_ += 4;
    return value;
  }
  std::string String() {
    Expect('"');
    std::string out;
    while (at_ < text_.size() && text_[at_] != '"') {
      const char c = text_[at_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      // A backslash as the last byte ends the loop, and the Expect below then refuses the string
      // as unclosed.
      if (at_ >= text_.size()) break;
      const char e = text_[at_++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          char32_t code = Hex4();
          if (code >= 0xD800 && code < 0xDC00 && text_.compare(at_, 2, "\\u") == 0) {
            at_ += 2;
            const unsigned low = Hex4();
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          utf8::Append(out, code);
          break;
        }
        default:
          out += e;
          break;
      }
    }
    Expect('"');
    return out;
  }

  const std::string& text_;
  std::size_t at_ = 0;
};

// An absent column gives the empty text unless `required`, so an optional column that is missing
// reads the same as one that is present but empty.
std::string Field(const Record& record, const char* column, bool required) {
  auto it = record.find(column);
  if (it != record.end()) return it->second;
  if (required) Bad(std::string("the column '") + column + "' is missing");
  return {};
}

// Text columns pass through FromReversible, result must be a name ResultNamed knows, pages and
// milliseconds are 0 when missing or empty, and index must be a whole non-negative number.
Row ToRow(const Record& record) {
  Row row;
  row.path = FromReversible(Field(record, "path", true));
  const std::string result = Field(record, "result", true);
  const std::optional<Result> named = ResultNamed(result);
  if (!named) Bad("unknown result '" + result + "'");
  row.result = *named;
  row.output = FromReversible(Field(record, "output", false));
  row.reason = FromReversible(Field(record, "reason", false));
  const std::string pages = Field(record, "pages", false);
  row.pages = pages.empty() ? 0 : ToNumber<int>(pages, "pages");
  const std::string milliseconds = Field(record, "milliseconds", false);
  row.milliseconds = milliseconds.empty() ? 0 : ToNumber<long>(milliseconds, "milliseconds");
  row.index = ToNumber<std::size_t>(Field(record, "index", true), "index");
  row.shard = FromReversible(Field(record, "shard", true));
  row.host = FromReversible(Field(record, "host", false));
  return row;
}

// Higher is better: which row of a message that is found twice stands.
int Rank(const Row& row) {
  // Printed ranks 3, a row AlreadyDone accepts 2, failed 1, anything else 0; MergeRows replaces a
  // row only with a strictly higher rank.
  if (row.result == Result::kPrinted) return 3;
  if (AlreadyDone(row)) return 2;
  return row.result == Result::kFailed ? 1 : 0;
}

// "I/N" read back; nothing when the text is not that.
std::optional<std::pair<std::size_t, std::size_t>> ShardOf(const std::string& text) {
  // The text splits at its first slash, and both sides must be whole decimal numbers with index
  // below count: "1/2" gives (1, 2), while "2/2", "0/0", "1/2/3" and "a/2" give nothing.
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return std::nullopt;
  std::size_t index = 0, count = 0;
  const char* begin = text.data();
  const char* middle = begin + slash;
  const char* end = begin + text.size();
  auto [a, ea] = std::from_chars(begin, middle, index);
  auto [b, eb] = std::from_chars(middle + 1, end, count);
  if (ea != std::errc() || a != middle || eb != std::errc() || b != end || index >= count)
    return std::nullopt;
  return std::make_pair(index, count);
}

// Twelve numbers give the first ten joined by ", " and then "...".
std::string List(const std::vector<std::size_t>& numbers, std::size_t most = 10) {
  std::string out;
  for (std::size_t i = 0; i < numbers.size() && i < most; ++i)
    out += (i == 0 ? "" : ", ") + std::to_string(numbers[i]);
  if (numbers.size() > most) out += "...";
  return out;
}

}  // namespace

std::vector<Row> ParseReport(const std::string& text, ReportFormat format) {
  // Every record is parsed before any Row is built, so a bad line anywhere throws before a row is
  // returned; rows keep the report's order.
  const std::vector<Record> records =
      format == ReportFormat::kJson ? JsonReader(text).Rows() : CsvRows(text);
  std::vector<Row> rows;
  rows.reserve(records.size());
  for (const Record& record : records)
    rows.push_back(ToRow(record));
  return rows;
}

MergedJob MergeRows(const std::vector<std::vector<Row>>& reports) {
  MergedJob job;
  // Keyed by list index, so rows come out in list order whatever order the reports and their rows
  // arrive in.
  std::map<std::size_t, Row> by_index;
  std::set<std::size_t> counts;
  std::set<std::size_t> shards_seen;
  for (const std::vector<Row>& report : reports) {
    for (const Row& row : report) {
      const auto shard = ShardOf(row.shard);
      // A row whose shard text is not I/N is named and left out of the rows and every count.
      if (!shard) {
        job.problems.push_back("a row names no shard I/N ('" + row.shard + "')");
        continue;
      }
      counts.insert(shard->second);
      shards_seen.insert(shard->first);
      auto [it, inserted] = by_index.emplace(row.index, row);
      // On a tie the row read first stays, so the earlier report's row wins.
      if (!inserted && Rank(row) > Rank(it->second)) it->second = row;
    }
  }
  if (counts.size() > 1) {
    job.problems.push_back("the reports come from jobs split differently (shard counts " +
                           List(std::vector<std::size_t>(counts.begin(), counts.end())) + ")");
  }
  // With mixed counts the largest is taken as the job's shard count.
  job.shards = counts.empty() ? 0 : *counts.rbegin();
  // The list's length is the highest index seen plus one: indexes 0, 1 and 3 give 4 messages, with
  // index 2 named as having no row.
  const std::size_t messages = by_index.empty() ? 0 : by_index.rbegin()->first + 1;
  std::vector<std::size_t> missing_rows;
  for (std::size_t i = 0; i < messages; ++i) {
    if (!by_index.count(i)) missing_rows.push_back(i);
  }
  if (!missing_rows.empty()) {
    job.problems.push_back(std::to_string(missing_rows.size()) +
                           " messages of the list have no row (index " + List(missing_rows) + ")");
  }
  // Every shard gets a message while there are messages left to give: those without a row
  // are the reports that are missing.
  std::vector<std::size_t> missing_shards;
  // Only shards below the message count are expected: with 2 messages in 4 shards, only shards 0
  // and 1 must appear.
  for (std::size_t s = 0; s < std::min(job.shards, messages); ++s) {
    if (!shards_seen.count(s)) missing_shards.push_back(s);
  }
  if (!missing_shards.empty()) {
    job.problems.push_back("no rows from shard " + List(missing_shards) + " of " +
                           std::to_string(job.shards));
  }
  // Each kept row counts once as printed, failed or skipped, and a skipped row that AlreadyDone
  // accepts also counts as done before.
  for (auto& [index, row] : by_index) {
    if (row.result == Result::kPrinted) {
      ++job.printed;
    } else if (row.result == Result::kFailed) {
      ++job.failed;
    } else {
      ++job.skipped;
      if (AlreadyDone(row)) ++job.already_done;
    }
    job.rows.push_back(std::move(row));
  }
  return job;
}

std::string MergedSummary(const MergedJob& job) {
  const std::size_t total = job.rows.size();
  // One message or one shard takes the singular, and the done-before part appears only when its
  // count is above zero.
  std::string line = std::to_string(total) + (total == 1 ? " message" : " messages") + " in " +
                     std::to_string(job.shards) + (job.shards == 1 ? " shard: " : " shards: ") +
                     std::to_string(job.printed) + " printed, " + std::to_string(job.failed) +
                     " failed, " + std::to_string(job.skipped) + " skipped";
  if (job.already_done > 0) line += " (" + std::to_string(job.already_done) + " done before)";
  return line;
}

}  // namespace qm::batch
