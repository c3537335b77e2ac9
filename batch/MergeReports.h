// The reports of a job's shards read back and joined into the one report of the whole job.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "batch/Options.h"
#include "batch/Report.h"

namespace qm::batch {

// The rows of a report quillmere-batch wrote (CSV or JSON). Columns are found by their
// names, so columns added later are passed over. Raises std::runtime_error with the reason
// when the text is no such report.
std::vector<Row> ParseReport(const std::string& text, ReportFormat format);

struct MergedJob {
  std::vector<Row> rows;  // one per message, in the job's list order
  std::size_t printed = 0, failed = 0, skipped = 0, already_done = 0;
  std::size_t shards = 0;  // the job's shard count
  // What makes the job incomplete: shards without a report, messages without a row, reports
  // of different jobs.
  std::vector<std::string> problems;
};

// Joins the rows of every shard's report. A message found twice (a task that ran twice) keeps
// its best row: printed, then done before, then failed, then not printed.
MergedJob MergeRows(const std::vector<std::vector<Row>>& reports);

// "98 messages in 3 shards: 95 printed, 2 failed, 1 skipped (1 done before)".
std::string MergedSummary(const MergedJob& job);

}  // namespace qm::batch
