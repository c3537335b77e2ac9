// The report's rows as CSV and JSON, with the characters that need quoting or escaping.
#include <gtest/gtest.h>

#include "batch/Report.h"

namespace qm::batch {
namespace {

const std::vector<Row> kRows = {
    {"/in/plain.msg", Result::kPrinted, "/out/plain.pdf", "", 2, 31, 0, "0/2", "node-a"},
    {"/in/a,b \"q\"\nnext.msg", Result::kFailed, "", "not a message: bad, \"header\"", 0, 4, 2,
     "0/2", "node-a"},
    {"/in/tab\there\x01\xff.msg", Result::kSkipped, "Office Laser", "not printed: stopped", 0, 0, 5,
     "0/2", "node,a"},
};

TEST(Report, CsvQuotesCommasQuotesAndLineBreaks) {
  EXPECT_EQ(
      CsvReport(kRows),
      "path,result,output,reason,pages,milliseconds,index,shard,host\r\n"
      "/in/plain.msg,printed,/out/plain.pdf,,2,31,0,0/2,node-a\r\n"
      "\"/in/a,b \"\"q\"\"\nnext.msg\",failed,,\"not a message: bad, \"\"header\"\"\",0,4,2,0/"
      "2,node-a\r\n"
      "/in/tab\there\x01\xff.msg,skipped,Office Laser,not printed: stopped,0,0,5,0/2,\"node,"
      "a\"\r\n");
  EXPECT_EQ(CsvReport({}), "path,result,output,reason,pages,milliseconds,index,shard,host\r\n");
}

TEST(Report, JsonEscapesAndStaysUtf8) {
  EXPECT_EQ(
      JsonReport(kRows),
      "[\n"
      "  {\"path\": \"/in/plain.msg\", \"result\": \"printed\", \"output\": "
      "\"/out/plain.pdf\", \"reason\": \"\", \"pages\": 2, \"milliseconds\": 31, \"index\": 0, "
      "\"shard\": \"0/2\", \"host\": \"node-a\"},\n"
      "  {\"path\": \"/in/a,b \\\"q\\\"\\nnext.msg\", \"result\": \"failed\", \"output\": "
      "\"\", \"reason\": \"not a message: bad, \\\"header\\\"\", \"pages\": 0, "
      "\"milliseconds\": 4, \"index\": 2, \"shard\": \"0/2\", \"host\": \"node-a\"},\n"
      "  {\"path\": \"/in/tab\\there\\u0001\xEF\xBF\xBD.msg\", \"result\": \"skipped\", "
      "\"output\": \"Office Laser\", \"reason\": \"not printed: stopped\", \"pages\": 0, "
      "\"milliseconds\": 0, \"index\": 5, \"shard\": \"0/2\", \"host\": \"node,a\"}\n"
      "]\n");
  EXPECT_EQ(JsonReport({}), "[]\n");
  EXPECT_EQ(ReportText({}, ReportFormat::kJson), "[]\n");
}

}  // namespace
}  // namespace qm::batch
