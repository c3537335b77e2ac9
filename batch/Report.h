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
  std::string attachments = {};  // when they print: "printed 3 of 4"; "" otherwise
};

// "printed", "failed", "skipped".
const char* ResultName(Result result);

// A header line, then one line per row: fields with a comma, a quote or a line break are
// quoted, quotes doubled; lines end in CR LF.
std::string CsvReport(const std::vector<Row>& rows);
// An array of one object per row. Text that is not UTF-8 has U+FFFD for each bad byte.
std::string JsonReport(const std::vector<Row>& rows);
std::string ReportText(const std::vector<Row>& rows, ReportFormat format);

}  // namespace qm::batch
