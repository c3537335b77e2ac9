// The report's rows as CSV and JSON, with the characters that need quoting or escaping.
#include <gtest/gtest.h>

#include "batch/Report.h"

namespace qm::batch {
namespace {

const std::vector<Row> kRows = {
    {"/in/plain.msg", Result::kPrinted, "/out/plain.pdf", "", 2, 31, "printed 1 of 2"},
    {"/in/a,b \"q\"\nnext.msg", Result::kFailed, "", "not a message: bad, \"header\"", 0, 4},
    {"/in/tab\there\x01\xff.msg", Result::kSkipped, "Office Laser", "not printed: stopped", 0, 0},
};

TEST(Report, CsvQuotesCommasQuotesAndLineBreaks) {
  EXPECT_EQ(CsvReport(kRows),
            "path,result,output,reason,pages,milliseconds,attachments\r\n"
            "/in/plain.msg,printed,/out/plain.pdf,,2,31,printed 1 of 2\r\n"
            "\"/in/a,b \"\"q\"\"\nnext.msg\",failed,,\"not a message: bad, \"\"header\"\"\",0,4,\r\n"
            "/in/tab\there\x01\xff.msg,skipped,Office Laser,not printed: stopped,0,0,\r\n");
  EXPECT_EQ(CsvReport({}), "path,result,output,reason,pages,milliseconds,attachments\r\n");
}

TEST(Report, JsonEscapesAndStaysUtf8) {
  EXPECT_EQ(JsonReport(kRows),
            "[\n"
            "  {\"path\": \"/in/plain.msg\", \"result\": \"printed\", \"output\": "
            "\"/out/plain.pdf\", \"reason\": \"\", \"pages\": 2, \"milliseconds\": 31, \"attachments\": "
            "\"printed 1 of 2\"},\n"
            "  {\"path\": \"/in/a,b \\\"q\\\"\\nnext.msg\", \"result\": \"failed\", \"output\": "
            "\"\", \"reason\": \"not a message: bad, \\\"header\\\"\", \"pages\": 0, "
            "\"milliseconds\": 4, \"attachments\": \"\"},\n"
            "  {\"path\": \"/in/tab\\there\\u0001\xEF\xBF\xBD.msg\", \"result\": \"skipped\", "
            "\"output\": \"Office Laser\", \"reason\": \"not printed: stopped\", \"pages\": 0, "
            "\"milliseconds\": 0, \"attachments\": \"\"}\n"
            "]\n");
  EXPECT_EQ(JsonReport({}), "[]\n");
  EXPECT_EQ(ReportText({}, ReportFormat::kJson), "[]\n");
}

}  // namespace
}  // namespace qm::batch
