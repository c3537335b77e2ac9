// Reports read back as they were written (CSV and JSON, awkward text included), and a job's
// shards joined: list order, a message found twice, shards or rows that are missing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "batch/MergeReports.h"

namespace qm::batch {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The path and, when printed, the output are built from `index`, so the rows of a test differ from
// one another.
Row MakeRow(std::size_t index, const std::string& shard, Result result,
            const std::string& reason = {}) {
  Row row;
  row.path = "/m/" + std::to_string(index) + ".msg";
  row.result = result;
  row.output = result == Result::kPrinted ? "/o/" + std::to_string(index) + ".pdf" : "";
  row.reason = reason;
  row.index = index;
  row.shard = shard;
  row.host = "node";
  return row;
}

TEST(MergeReports, ReportsReadBackAsTheyWereWritten) {
  // Quotes, a comma, CR LF, a tab, a backslash, non-ASCII text and a line separator in the path
  // exercise both formats' quoting and escaping.
  Row odd = MakeRow(3, "1/2", Result::kFailed, "cannot open: \"x\", then\r\nmore\ttabs \\ \u00e9");
  odd.path = "/m/a,b \"quoted\"\n\xe2\x80\xa8.msg";
  odd.pages = 12;
  odd.milliseconds = 345;
  // What the writer escapes or guards comes back as it was: bytes that are not UTF-8, a
  // backslash, cells a spreadsheet would run, a cell that starts with an apostrophe.
  Row guarded = MakeRow(4, "1/2", Result::kFailed, "=HYPERLINK(\"x\")");
  // A byte that is not UTF-8, literal backslash sequences, a leading =, an output led by an
  // apostrophe and a host led by - must all come back unchanged.
  guarded.path = "/m/caf\xe9 \\x41 \\.msg";
  guarded.output = "'kept";
  guarded.host = "-node";
  const std::vector<Row> rows{MakeRow(0, "1/2", Result::kPrinted), odd, guarded};
  // Each format is written with ReportText and read back, and every field is compared, so a column
  // lost or altered by either step shows.
  for (const ReportFormat format : {ReportFormat::kCsv, ReportFormat::kJson}) {
    const std::vector<Row> back = ParseReport(ReportText(rows, format), format);
    ASSERT_EQ(back.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(back[i].path, rows[i].path);
      EXPECT_EQ(back[i].result, rows[i].result);
      EXPECT_EQ(back[i].output, rows[i].output);
      EXPECT_EQ(back[i].reason, rows[i].reason);
      EXPECT_EQ(back[i].pages, rows[i].pages);
      EXPECT_EQ(back[i].milliseconds, rows[i].milliseconds);
      EXPECT_EQ(back[i].index, rows[i].index);
      EXPECT_EQ(back[i].shard, rows[i].shard);
      EXPECT_EQ(back[i].host, rows[i].host);
    }
    // A report of no rows still reads back, as no rows.
    EXPECT_TRUE(ParseReport(ReportText({}, format), format).empty());
  }
}

TEST(MergeReports, WhatIsNoReportIsRefusedWithTheReason) {
  struct Case {
    std::string text;
    ReportFormat format;
    std::string reason;
  };
  // Each text is refused for one reason, checked as a substring of the exception's message; the
  // short JSON text ends before its object closes, and "{}" lacks the opening bracket.
  const Case cases[] = {
      {"", ReportFormat::kCsv, "not even the header"},
      {"path,result,output\r\n/a.msg,printed,/a.pdf\r\n", ReportFormat::kCsv,
       "the column 'index' is missing"},
      {"path,result,index,shard\r\n/a.msg,printed,x,0/1\r\n", ReportFormat::kCsv,
       "the column 'index' holds 'x'"},
      {"path,result,index,shard\r\n/a.msg,lost,0,0/1\r\n", ReportFormat::kCsv,
       "unknown result 'lost'"},
      {"path,result,index,shard\r\n\"/a.msg,printed,0,0/1\r\n", ReportFormat::kCsv, "not closed"},
      {"path,result,index,shard\r\n/a.msg,printed,0\r\n", ReportFormat::kCsv, "has 3 fields"},
      {"[{\"path\": \"/a\"", ReportFormat::kJson, "expected"},
      {"{}", ReportFormat::kJson, "'[' expected"},
  };
  // Only std::runtime_error is caught; a text that parses fails the test.
  for (const Case& c : cases) {
    try {
      ParseReport(c.text, c.format);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.reason)) << c.text;
    }
  }
}

TEST(MergeReports, ShardsJoinInListOrderAndATaskThatRanTwiceCountsOnce) {
  // Index 0 appears twice with equal rank, so its first row stays; index 2's stopped row is
  // replaced by the printed one, which outranks it.
  const std::vector<std::vector<Row>> reports{
      {MakeRow(1, "1/2", Result::kPrinted), MakeRow(3, "1/2", Result::kFailed, "damaged")},
      {MakeRow(0, "0/2", Result::kSkipped, kPdfExistsReason),
       MakeRow(2, "0/2", Result::kSkipped, "not printed: the run was stopped")},
      // The same shard again, started by the engine a second time and finished.
      {MakeRow(0, "0/2", Result::kSkipped, kPdfExistsReason), MakeRow(2, "0/2", Result::kPrinted)},
  };
  const MergedJob job = MergeRows(reports);
  // Four distinct indexes give four rows in index order, although the reports list 1, 3, 0, 2.
  ASSERT_EQ(job.rows.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(job.rows[i].index, i);
  EXPECT_EQ(job.rows[2].result, Result::kPrinted);
  EXPECT_EQ(job.printed, 2u);
  EXPECT_EQ(job.failed, 1u);
  EXPECT_EQ(job.skipped, 1u);
  // Only index 0's skipped row counts as done before, since index 2's skipped row was replaced.
  EXPECT_EQ(job.already_done, 1u);
  EXPECT_TRUE(job.problems.empty());
  EXPECT_EQ(MergedSummary(job),
            "4 messages in 2 shards: 2 printed, 1 failed, 1 skipped (1 done before)");
}

TEST(MergeReports, MissingShardsRowsAndMixedJobsAreNamed) {
  struct Case {
    std::vector<std::vector<Row>> reports;
    std::vector<std::string> problems;
  };
  // Shards 0 and 2 of 3 over 4 messages leave shard 1 missing; indexes 0, 3, 1 leave 2 without a
  // row; counts 2 and 3 mix, while 2 messages expect only shards 0 and 1, both present, so each
  // case names exactly one problem.
  const Case cases[] = {
      {{{MakeRow(0, "0/3", Result::kPrinted), MakeRow(2, "0/3", Result::kPrinted)},
        {MakeRow(1, "2/3", Result::kPrinted), MakeRow(3, "2/3", Result::kPrinted)}},
       {"no rows from shard 1 of 3"}},
      {{{MakeRow(0, "0/2", Result::kPrinted), MakeRow(3, "0/2", Result::kPrinted)},
        {MakeRow(1, "1/2", Result::kPrinted)}},
       {"1 messages of the list have no row (index 2)"}},
      {{{MakeRow(0, "0/2", Result::kPrinted)}, {MakeRow(1, "1/3", Result::kPrinted)}},
       {"the reports come from jobs split differently (shard counts 2, 3)"}},
      // Fewer messages than shards: the shards without messages have no rows, rightly.
      {{{MakeRow(0, "0/4", Result::kPrinted)}, {MakeRow(1, "1/4", Result::kPrinted)}}, {}},
  };
  // The problems are compared as a whole list, so an extra problem fails a case just as a missing
  // one does.
  for (const Case& c : cases)
    EXPECT_EQ(MergeRows(c.reports).problems, c.problems);
}

}  // namespace
}  // namespace qm::batch
