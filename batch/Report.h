// quillmere-batch's report: a row per message of the list, as CSV or JSON.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/Options.h"

namespace qm::batch {

// What became of one message.
enum class Result { kPrinted, kFailed, kSkipped };

struct Row {
  std::string path;
  Result result = Result::kSkipped;
  std::string output;  // the PDF written, or the printer printed on
  std::string reason;  // why it failed or was skipped
  int pages = 0;
  long milliseconds = 0;
  // Where the row comes from in a job split into shards: the message's place in the whole
  // job's list (from 0), the shard that printed it ("I/N") and that task's host.
  std::size_t index = 0;
  std::string shard = "0/1";
  std::string host;
  std::string attachments = {};  // when they print: "printed 3 of 4"; "" otherwise
};

// "printed", "failed", "skipped".
const char* ResultName(Result result);
// The result a name stands for; nothing for another text.
std::optional<Result> ResultNamed(std::string_view name);

// The reason of a message skipped because its PDF was written by an earlier run of the job:
// it counts as done.
inline constexpr const char* kPdfExistsReason = "its PDF is there already";
inline bool AlreadyDone(const Row& row) {
  return row.result == Result::kSkipped && row.reason == kPdfExistsReason;
}

// Both forms are valid UTF-8 and keep every name apart: in every text a byte that is not part
// of a UTF-8 character is written "\xHH" and a backslash "\\".

// A header line, then one line per row: fields with a comma, a quote or a line break are
// quoted, quotes doubled; a field that starts with =, +, -, @, a tab or a CR is quoted with an
// apostrophe in front, so that a spreadsheet shows it rather than running it as a formula.
// Lines end in CR LF. The columns that say where a row comes from (index, shard, host) come
// last, so readers of the first six keep working.
// A report's text as the bytes it stands for: "\xHH" and "\\" undone.
std::string FromReversible(std::string_view text);

std::string CsvReport(const std::vector<Row>& rows);
// An array of one object per row.
std::string JsonReport(const std::vector<Row>& rows);
std::string ReportText(const std::vector<Row>& rows, ReportFormat format);

}  // namespace qm::batch
