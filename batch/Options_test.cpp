// The command line: what each form of option gives, and each usage error.
#include <gtest/gtest.h>

#include "batch/Options.h"

namespace qm::batch {
namespace {

using Args = std::vector<std::string>;

// One row of the table: the arguments handed to ParseOptions, the error text expected, and a check
// of the parsed options that runs only when no error is expected.
struct Case {
  Args args;
  // Matched with find inside the actual error, so a fragment such as "takes no value" passes
  // against a longer message.
  std::string error;  // part of the expected error; empty when the options are usable
  // May be null; the loop calls it only when it is set and the expected error is empty.
  std::function<void(const Options&)> check;
};

// Each row runs in turn under its own trace, so adding a case needs only a new row in this table.
TEST(Options, ParsesEachFormAndRefusesWhatCannotWork) {
  const Case cases[] = {
      {{"a.msg"},
       "",
       [](const Options& o) {
         // With nothing but a path, every other field keeps the default it has in Options.
         EXPECT_EQ(o.paths, Args{"a.msg"});
         EXPECT_EQ(o.route, Route::kMail);
         EXPECT_EQ(o.extension, "msg");
         EXPECT_EQ(o.jobs, 0);
         EXPECT_EQ(o.max_pages, 500);
         EXPECT_EQ(o.page_seconds, 30);
         // Optional values stay unset and flags false when their options are not given.
         EXPECT_FALSE(o.pdf_folder || o.printer || o.report || o.join || o.quiet);
       }},
      {{"--pdf", "out", "--route=converter", "-j", "3", "--ext", "*", "d", "e.msg"},
       "",
       [](const Options& o) {
         // This row mixes the forms: "--pdf out" with a separate value, "--route=converter" with
         // an attached one, and the short "-j 3"; the arguments left over are paths.
         EXPECT_EQ(o.pdf_folder, "out");
         EXPECT_EQ(o.route, Route::kConverter);
         EXPECT_EQ(o.jobs, 3);
         EXPECT_EQ(o.extension, "*");
         EXPECT_EQ(o.paths, (Args{"d", "e.msg"}));
       }},
      {{"--printer=Office Laser", "--join", "--report", "r.JSON", "-q", "x"},
       "",
       [](const Options& o) {
         EXPECT_EQ(o.printer, "Office Laser");
         EXPECT_TRUE(o.join && o.quiet);
         // The report format comes from the report's extension in any case, so "r.JSON" gives JSON
         // without a format option.
         EXPECT_EQ(o.report_format, ReportFormat::kJson);
       }},
      // After "--" and for a lone "-", arguments are paths even when they look like options.
      {{"--", "--pdf", "-q"},
       "",
       [](const Options& o) {
         EXPECT_EQ(o.paths, (Args{"--pdf", "-q"}));
       }},
      {{"-"}, "", [](const Options& o) { EXPECT_EQ(o.paths, Args{"-"}); }},
      {{"--help"}, "", [](const Options& o) { EXPECT_TRUE(o.help); }},
      {{"--max-pages", "20", "--page-time=2", "a"},
       "",
       [](const Options& o) {
         // Both value forms also reach the two numeric limits: 20 sheets and 2 seconds per MB.
         EXPECT_EQ(o.max_pages, 20);
         EXPECT_EQ(o.page_seconds, 2);
       }},
      {{"--version"}, "", [](const Options& o) { EXPECT_TRUE(o.version); }},
      {{"--report", "rows.csv", "a"},
       "",
       [](const Options& o) { EXPECT_EQ(o.report_format, ReportFormat::kCsv); }},
      {{}, "no message files or folders given", nullptr},
      {{"--frobnicate", "a"}, "unknown option '--frobnicate'", nullptr},
      {{"a", "--pdf"}, "option '--pdf' needs a value", nullptr},
      {{"--quiet=yes", "a"}, "takes no value", nullptr},
      {{"--pdf", "o", "--printer", "p", "a"}, "cannot be used together", nullptr},
      {{"--route", "fax", "a"}, "unknown route 'fax'", nullptr},
      {{"--jobs", "0", "a"}, "--jobs takes a number from 1 to 64", nullptr},
      {{"--jobs", "2x", "a"}, "--jobs takes a number", nullptr},
      {{"--jobs", "65", "a"}, "--jobs takes a number", nullptr},
      {{"--max-pages", "0", "a"}, "--max-pages takes a number from 1 to 100000", nullptr},
      {{"--max-pages=many", "a"}, "--max-pages takes a number", nullptr},
      {{"--page-time", "0", "a"}, "--page-time takes a number of seconds from 1", nullptr},
      {{"--report", "rows.txt", "a"}, "must end in .csv or .json", nullptr},
      {{"--join", "--route", "converter", "a"}, "--join joins with the mail route only", nullptr},
      {{"--merge", "all.pdf", "a"}, "", [](const Options& o) { EXPECT_EQ(o.merge, "all.pdf"); }},
      {{"--merge", "m.pdf", "--pdf", "o", "a"}, "--merge writes one PDF", nullptr},
      {{"--merge", "m.pdf", "--printer", "p", "a"}, "--merge writes one PDF", nullptr},
      {{"--merge", "m.pdf", "--join", "a"}, "--merge and --join cannot be used together", nullptr},
      {{"--attachments", "embed", "a"},
       "",
       [](const Options& o) { EXPECT_EQ(o.attachments, AttachmentMode::kEmbed); }},
      {{"--attachments", "print", "a"},
       "",
       [](const Options& o) { EXPECT_EQ(o.attachments, AttachmentMode::kPrint); }},
      {{"--attachments", "all", "a"},
       "",
       [](const Options& o) { EXPECT_EQ(o.attachments, AttachmentMode::kAll); }},
      {{"--attachments", "pictures", "a"},
       "unknown attachments mode 'pictures' (list, embed, print or all)",
       nullptr},
      {{"--attachments=print", "--join", "a"}, "not with --join", nullptr},
      {{"--attachments=embed", "--join", "a"}, "not with --join", nullptr},
      {{"--pdf=", "a"}, "--pdf needs a folder", nullptr},
      // Short options combine as getopt takes them; a value is the rest of the argument or
      // the next one.
      {{"-qj2", "a"},
       "",
       [](const Options& o) {
         // In "-qj2" the q is a flag and j takes the rest of the same argument, "2", as its value.
         EXPECT_TRUE(o.quiet);
         EXPECT_EQ(o.jobs, 2);
         EXPECT_EQ(o.paths, Args{"a"});
       }},
      {{"-j4", "-qh"},
       "",
       [](const Options& o) {
         // The parse is usable without a path because "-qh" sets help as well as quiet.
         EXPECT_EQ(o.jobs, 4);
         EXPECT_TRUE(o.quiet && o.help);
       }},
      {{"-qj", "3", "a"}, "", [](const Options& o) { EXPECT_EQ(o.jobs, 3); }},
      {{"-jq", "a"}, "--jobs takes a number", nullptr},
      {{"-qx", "a"}, "unknown option '-x'", nullptr},
      {{"a", "-qj"}, "option '-j' needs a value", nullptr},
      // A long option cut short while it stays unambiguous, as getopt_long takes it.
      {{"--rep=r.csv", "--qui", "a"},
       "",
       [](const Options& o) {
         // "--rep" and "--qui" each begin exactly one long name, so they are read as --report and
         // --quiet.
         EXPECT_EQ(o.report, "r.csv");
         EXPECT_TRUE(o.quiet);
       }},
      {{"--p", "x", "a"}, "option '--p' is ambiguous", nullptr},
      {{"--jo", "a"}, "option '--jo' is ambiguous", nullptr},
      {{"--quieter", "a"}, "unknown option '--quieter'", nullptr},
      {{"--wait", "--print0", "a"},
       "",
       [](const Options& o) {
         // --wait and --print0 set their own flags only; quiet is not set along with them.
         EXPECT_TRUE(o.wait && o.print0);
         EXPECT_FALSE(o.quiet);
       }},
      {{"--print", "x", "a"}, "option '--print' is ambiguous", nullptr},
      {{"--ext", "", "a"}, "--ext needs an extension", nullptr},
  };
  for (const Case& c : cases) {
    // The case's arguments, joined for the trace.
    std::string shown;
    for (const std::string& arg : c.args)
      shown += "[" + arg + "]";
    SCOPED_TRACE(shown);
    const ParsedOptions parsed = ParseOptions(c.args);
    // A usable case needs an empty error, not merely one that lacks some text.
    if (c.error.empty()) {
      EXPECT_EQ(parsed.error, "");
      if (c.check) c.check(parsed.options);
    } else {
      // The actual error is streamed into the message, so a failed match shows what ParseOptions
      // returned.
      EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
    }
  }
}

}  // namespace
}  // namespace qm::batch
