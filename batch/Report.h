// quillmere-batch's report: a row per message of the list, as CSV or JSON.
#pragma once

#include <string>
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
};

// "printed", "failed", "skipped".
const char* ResultName(Result result);

// Both forms are valid UTF-8 and keep every name apart: in every text a byte that is not part
// of a UTF-8 character is written "\xHH" and a backslash "\\".

// A header line, then one line per row: fields with a comma, a quote or a line break are
// quoted, quotes doubled; a field that starts with =, +, -, @, a tab or a CR is quoted with an
// apostrophe in front, so that a spreadsheet shows it rather than running it as a formula.
// Lines end in CR LF.
std::string CsvReport(const std::vector<Row>& rows);
// An array of one object per row.
std::string JsonReport(const std::vector<Row>& rows);
std::string ReportText(const std::vector<Row>& rows, ReportFormat format);

}  // namespace qm::batch
