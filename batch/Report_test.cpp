// The report's rows as CSV and JSON, with the characters that need quoting or escaping.
#include <gtest/gtest.h>

#include <set>

#include "batch/Report.h"
#include "text/Utf8.h"

namespace qm::batch {
namespace {

const std::vector<Row> kRows = {
    {"/in/plain.msg", Result::kPrinted, "/out/plain.pdf", "", 2, 31, 0, "0/2", "node-a",
     "printed 1 of 2"},
    {"/in/a,b \"q\"\nnext.msg", Result::kFailed, "", "not a message: bad, \"header\"", 0, 4, 2,
     "0/2", "node-a"},
    {"/in/tab\there\x01\xff.msg", Result::kSkipped, "Office Laser", "not printed: stopped", 0, 0, 5,
     "0/2", "node,a"},
};

TEST(Report, CsvQuotesCommasQuotesAndLineBreaks) {
  EXPECT_EQ(
      CsvReport(kRows),
      "path,result,output,reason,pages,milliseconds,index,shard,host,attachments\r\n"
      "/in/plain.msg,printed,/out/plain.pdf,,2,31,0,0/2,node-a,printed 1 of 2\r\n"
      "\"/in/a,b \"\"q\"\"\nnext.msg\",failed,,\"not a message: bad, \"\"header\"\"\",0,4,2,0/"
      "2,node-a,\r\n"
      "/in/tab\there\x01\\xFF.msg,skipped,Office Laser,not printed: stopped,0,0,5,0/2,\"node,"
      "a\",\r\n");
  EXPECT_EQ(CsvReport({}),
            "path,result,output,reason,pages,milliseconds,index,shard,host,attachments\r\n");
}

TEST(Report, JsonEscapesAndStaysUtf8) {
  EXPECT_EQ(
      JsonReport(kRows),
      "[\n"
      "  {\"path\": \"/in/plain.msg\", \"result\": \"printed\", \"output\": "
      "\"/out/plain.pdf\", \"reason\": \"\", \"pages\": 2, \"milliseconds\": 31, \"index\": 0, "
      "\"shard\": \"0/2\", \"host\": \"node-a\", \"attachments\": \"printed 1 of 2\"},\n"
      "  {\"path\": \"/in/a,b \\\"q\\\"\\nnext.msg\", \"result\": \"failed\", \"output\": "
      "\"\", \"reason\": \"not a message: bad, \\\"header\\\"\", \"pages\": 0, "
      "\"milliseconds\": 4, \"index\": 2, \"shard\": \"0/2\", \"host\": \"node-a\", "
      "\"attachments\": \"\"},\n"
      "  {\"path\": \"/in/tab\\there\\u0001\\\\xFF.msg\", \"result\": \"skipped\", "
      "\"output\": \"Office Laser\", \"reason\": \"not printed: stopped\", \"pages\": 0, "
      "\"milliseconds\": 0, \"index\": 5, \"shard\": \"0/2\", \"host\": \"node,a\", "
      "\"attachments\": \"\"}\n"
      "]\n");
  EXPECT_EQ(JsonReport({}), "[]\n");
  EXPECT_EQ(ReportText({}, ReportFormat::kJson), "[]\n");
}

// File names are bytes: the report keeps each one apart and readable as UTF-8, and no cell
// runs as a spreadsheet formula.
TEST(Report, NamesStayApartAndCellsStayText) {
  struct Case {
    std::string path;
    std::string csv_cell;   // the path's cell in the CSV
    std::string json_text;  // the path in the JSON, as written
  };
  const Case cases[] = {
      // Two names that differ only in bytes that are not UTF-8 (Latin-1 and CP1252 "é").
      {"/in/caf\xE9.msg", "/in/caf\\xE9.msg", "\"/in/caf\\\\xE9.msg\""},
      {"/in/caf\x82.msg", "/in/caf\\x82.msg", "\"/in/caf\\\\x82.msg\""},
      {"/in/caf\xC3\xA9.msg", "/in/caf\xC3\xA9.msg", "\"/in/caf\xC3\xA9.msg\""},
      // A name that spells the escape itself stays apart from the byte.
      {"/in/caf\\xE9.msg", "/in/caf\\\\xE9.msg", "\"/in/caf\\\\\\\\xE9.msg\""},
      // A lone or cut sequence, one escape per byte.
      {"\xC3", "\\xC3", "\"\\\\xC3\""},
      {"\xE4\xBD", "\\xE4\\xBD", "\"\\\\xE4\\\\xBD\""},
      // Formulas: quoted, with an apostrophe in front.
      {"=HYPERLINK(\"http://x\",\"y\").msg", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\").msg\"",
       "\"=HYPERLINK(\\\"http://x\\\",\\\"y\\\").msg\""},
      {"+1.msg", "\"'+1.msg\"", "\"+1.msg\""},
      {"-2+3.msg", "\"'-2+3.msg\"", "\"-2+3.msg\""},
      {"@SUM(A1).msg", "\"'@SUM(A1).msg\"", "\"@SUM(A1).msg\""},
      {"\t=1.msg", "\"'\t=1.msg\"", "\"\\t=1.msg\""},
      {"\r=1.msg", "\"'\r=1.msg\"", "\"\\r=1.msg\""},
      {"a=b.msg", "a=b.msg", "\"a=b.msg\""},
  };
  std::set<std::string> csv_cells, json_texts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv_cell);
    const std::vector<Row> rows = {{c.path, Result::kFailed, "", "", 0, 0, 0, "", ""}};
    const std::string csv = CsvReport(rows);
    EXPECT_EQ(csv, "path,result,output,reason,pages,milliseconds,index,shard,host,attachments\r\n" +
                       c.csv_cell + ",failed,,,0,0,0,,,\r\n");
    const std::string json = JsonReport(rows);
    EXPECT_EQ(json, "[\n  {\"path\": " + c.json_text +
                        ", \"result\": \"failed\", \"output\": \"\", \"reason\": \"\", "
                        "\"pages\": 0, \"milliseconds\": 0, \"index\": 0, \"shard\": \"\", "
                        "\"host\": \"\", \"attachments\": \"\"}\n]\n");
    EXPECT_TRUE(utf8::IsValid(csv) && utf8::IsValid(json));
    csv_cells.insert(c.csv_cell);
    json_texts.insert(c.json_text);
  }
  EXPECT_EQ(csv_cells.size(), std::size(cases));
  EXPECT_EQ(json_texts.size(), std::size(cases));
  // The other text columns follow the same rules.
  const std::string csv =
      CsvReport({{"/in/a.msg", Result::kPrinted, "/o/\xFF-@.pdf", "=x", 1, 2, 0, "", ""}});
  EXPECT_NE(csv.find("/in/a.msg,printed,/o/\\xFF-@.pdf,\"'=x\",1,2,0,,,\r\n"), std::string::npos);
}

}  // namespace
}  // namespace qm::batch
