// quillmere-batch on the test doubles: the list from folders and files, the names, a failing
// message among good ones, the order a printer gets its printouts in, the joined printout,
// Ctrl-C in the middle, the report and the exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "batch/BatchProgram.h"
#include "batch/BatchRun.h"
#include "testing/FakePlatform.h"

namespace qm::batch {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using Lines = std::vector<std::string>;

struct RecordingConsole : Console {
  bool IsTerminal() override { return terminal; }
  std::size_t Width() override { return 80; }
  void Status(const std::string& line) override { statuses.push_back(line); }
  void Line(const std::string& line) override { lines.push_back(line); }
  void Error(const std::string& line) override { errors.push_back(line); }
  bool terminal = false;
  Lines statuses, lines, errors;
};

// A mail item of a message file: its subject is the file's name.
class NamedItem : public MailItem {
 public:
  explicit NamedItem(std::string name) : subject_(name), to_("to " + name), body_(name) {}
  std::string Body() override { return body_; }
  void SetBody(const std::string& body) override { body_ = body; }
  int BodyFormat() const { return format_; }
  void SetBodyFormat(int format) override { format_ = format; }
  std::string To() override { return to_; }
  void SetTo(const std::string& to) override { to_ = to; }
  std::string CC() override { return cc_; }
  void SetCC(const std::string& cc) override { cc_ = cc; }
  std::string Subject() override { return subject_; }
  void SetSubject(const std::string& subject) override { subject_ = subject; }
  void PrintOut() override {}

 private:
  std::string subject_, to_, cc_, body_;
  int format_ = 1;
};

class NamedApplication : public MailApplication {
 public:
  std::shared_ptr<MailItem> CreateItemFromTemplate(const std::string& path) override {
    if (path.find("bad") != std::string::npos)
      throw Failure(-1, "Cannot open the message file \"" + path + "\": it is not a message.");
    return std::make_shared<NamedItem>(path.substr(path.rfind('/') + 1));
  }
};

// What the scripted printer does, set by the test before the run.
struct PrinterScript {
  std::map<std::string, std::string> layout_failures;    // by message path
  std::map<std::string, std::string> delivery_failures;  // by message path
  std::function<void()> after_delivery;
  std::function<void()> during_collect;
  // Set by the printer.
  Lines delivered;  // the PDF or the title, in delivery order
  std::size_t most_in_flight = 0;
  std::size_t discarded = 0;
  std::string joined_subject, joined_to, joined_body;
  int joined_format = 0;
};

// Lays out the last started printout first, one per wait, so printouts finish out of order.
class ScriptedPrinter : public MessagePrinter {
 public:
  explicit ScriptedPrinter(PrinterScript& script) : script_(script) {}
  void Start(const PrintJob& job) override {
    started_.push_back(job);
    script_.most_in_flight = std::max(script_.most_in_flight, started_.size() + laid_.size());
  }
  std::vector<LaidOut> Collect(int) override {
    if (script_.during_collect) script_.during_collect();
    if (started_.empty()) return {};
    PrintJob job = started_.back();
    started_.pop_back();
    auto failure = script_.layout_failures.find(job.path);
    if (failure != script_.layout_failures.end())
      return {{job.index, false, failure->second, 0, 3}};
    laid_[job.index] = job;
    return {{job.index, true, "", 2, 5}};
  }
  std::string Deliver(std::size_t index) override {
    PrintJob job = laid_.at(index);
    laid_.erase(index);
    std::string reason;
    auto failure = script_.delivery_failures.find(job.path);
    if (failure != script_.delivery_failures.end()) {
      reason = failure->second;
    } else {
      script_.delivered.push_back(job.output.empty() ? job.title : job.output);
    }
    if (script_.after_delivery) script_.after_delivery();
    return reason;
  }
  void Discard(std::size_t index) override {
    laid_.erase(index);
    ++script_.discarded;
  }
  MailApplication& Mail() override { return application_; }
  LaidOut LayOutItem(MailItem& item, const PrintJob& job) override {
    script_.joined_subject = item.Subject();
    script_.joined_to = item.To();
    script_.joined_body = item.Body();
    script_.joined_format = dynamic_cast<NamedItem&>(item).BodyFormat();
    laid_[job.index] = job;
    return {job.index, true, "", 7, 9};
  }

 private:
  PrinterScript& script_;
  std::vector<PrintJob> started_;
  std::map<std::size_t, PrintJob> laid_;
  NamedApplication application_;
};

class FakeHost : public BatchHost {
 public:
  const Platform& Services() override { return platform_; }
  Console& Output() override { return console; }
  double Seconds() override { return clock += 0.25; }
  bool Interrupted() override { return interrupted; }
  unsigned Processors() override { return 2; }
  std::string AbsolutePath(const std::string& path) override {
    return path[0] == '/' ? path : "/work/" + path;
  }
  std::string PdfWriterFolder() override { return "/home/user/PDF"; }
  MessagePrinter& MakePrinter(Route r, const std::string& q, std::size_t j,
                              AttachmentMode e) override {
    route = r;
    queue = q;
    jobs = j;
    embed = EmbedsAttachments(e);
    printer = std::make_unique<ScriptedPrinter>(script);
    return *printer;
  }
  void WriteReport(const std::string& path, const std::string& text) override {
    if (report_fails) throw Failure(70, "Permission denied");
    reports[path] = text;
  }
  void MergePdfs(const std::vector<MergeInput>& parts, const std::string& output,
                 const std::string& scratch_folder) override {
    if (merge_fails) throw Failure(75, "No space left on device");
    EXPECT_TRUE(fake.files.Exists(scratch_folder));
    for (const MergeInput& part : parts)
      merged.push_back(part.title + " <- " + part.pdf);
    merged_into = output;
  }

  fake::FakePlatform fake;
  RecordingConsole console;
  PrinterScript script;
  double clock = 0;
  bool interrupted = false;
  bool report_fails = false;
  std::map<std::string, std::string> reports;
  bool merge_fails = false;
  Lines merged;  // "title <- pdf" of each part, in order
  std::string merged_into;
  Route route = Route::kMail;
  std::string queue;
  std::size_t jobs = 0;
  bool embed = false;
  std::unique_ptr<ScriptedPrinter> printer;

 private:
  Platform platform_ = fake.Bundle();
};

struct BatchFixture : ::testing::Test {
  FakeHost host;
  fake::FakeFileSystem& files = host.fake.files;

  int Run(const Lines& arguments) { return RunBatchProgram(arguments, host); }
  // R with a subfolder; a "~" name and a writable dot file that the walk leaves out.
  void MakeTree() {
    files.AddFolder("/r");
    files.AddFolder("/r/sub");
    files.AddFile("/r/a.msg");
    files.AddFile("/r/~lock.msg");
    files.AddFile("/r/.trash.msg", "", attr::kArchive | attr::kHidden);
    files.AddFile("/r/notes.txt");
    files.AddFile("/r/sub/b.msg");
    files.AddFile("/r/sub/a.msg");
  }
};

TEST_F(BatchFixture, PrintsTheListInOrderAndNamesEveryPdf) {
  MakeTree();
  EXPECT_EQ(Run({"--pdf", "out", "--report", "r.csv", "/r/", "/loose/c.msg"}), 0);
  EXPECT_THAT(host.script.delivered,
              UnorderedElementsAre("/work/out/a.pdf", "/work/out/b.pdf", "/work/out/a (2).pdf",
                                   "/work/out/c.pdf"));
  EXPECT_EQ(host.jobs, 2u);  // one per processor
  EXPECT_EQ(host.reports["r.csv"],
            "path,result,output,reason,pages,milliseconds,attachments\r\n"
            "/r/a.msg,printed,/work/out/a.pdf,,2,255,\r\n"
            "/r/sub/a.msg,printed,/work/out/a (2).pdf,,2,255,\r\n"
            "/r/sub/b.msg,printed,/work/out/b.pdf,,2,255,\r\n"
            "/loose/c.msg,printed,/work/out/c.pdf,,2,255,\r\n");
  EXPECT_TRUE(host.console.errors.empty());
  EXPECT_THAT(host.console.lines.back(), HasSubstr("4 messages: 4 printed, 0 failed"));
}

TEST_F(BatchFixture, NamesDoNotDependOnHowManyAreInFlight) {
  MakeTree();
  std::string reports[2];
  for (int i = 0; i < 2; ++i) {
    host.script = PrinterScript{};
    ASSERT_EQ(Run({"--pdf", "/o", "--jobs", i == 0 ? "1" : "3", "--report", "r.json", "/r"}), 0);
    reports[i] = host.reports["r.json"];
    EXPECT_EQ(host.script.most_in_flight, 3u);  // a few waiting for each worker
  }
  EXPECT_EQ(reports[0], reports[1]);
}

TEST_F(BatchFixture, AFailingMessageIsNamedWithItsReasonAndTheRestGoOn) {
  MakeTree();
  host.script.layout_failures["/r/sub/a.msg"] = "not a message file";
  host.script.delivery_failures["/r/sub/b.msg"] = "Cannot write \"/o/b.pdf\": No space left";
  EXPECT_EQ(Run({"--pdf", "/o", "--report", "r.csv", "/r"}), 1);
  EXPECT_THAT(host.script.delivered, ElementsAre("/o/a.pdf"));
  EXPECT_THAT(host.console.errors,
              UnorderedElementsAre(
                  "quillmere-batch: /r/sub/a.msg: not a message file",
                  "quillmere-batch: /r/sub/b.msg: Cannot write \"/o/b.pdf\": No space left"));
  EXPECT_THAT(host.reports["r.csv"], HasSubstr("/r/sub/a.msg,failed,,not a message file,0,3,\r\n"));
  EXPECT_THAT(host.console.lines.back(), HasSubstr("3 messages: 1 printed, 2 failed"));
}

TEST_F(BatchFixture, APrinterGetsItsPrintoutsInListOrder) {
  files.AddFolder("/m");
  for (const char* name : {"/m/1.msg", "/m/2.msg", "/m/3.msg", "/m/4.msg", "/m/5.msg"})
    files.AddFile(name);
  host.fake.printers.printers.push_back("Hall");
  EXPECT_EQ(Run({"--printer", "Hall", "--jobs", "3", "--route", "converter", "/m"}), 0);
  EXPECT_EQ(host.queue, "Hall");
  EXPECT_EQ(host.route, Route::kConverter);
  EXPECT_THAT(host.script.delivered, ElementsAre("1", "2", "3", "4", "5"));
  EXPECT_EQ(host.jobs, 3u);
  EXPECT_EQ(host.script.most_in_flight, 5u);  // all of them: three at work, the rest waiting
}

TEST_F(BatchFixture, TheDefaultPrinterAndThePdfWriterPrinter) {
  files.AddFile("/m/1.msg");
  host.fake.printers.default_printer = "Office Laser";
  EXPECT_EQ(Run({"/m/1.msg"}), 0);
  EXPECT_EQ(host.queue, "Office Laser");
  host.fake.printers.default_printer = "Tarnwick PDF Writer";
  EXPECT_EQ(Run({"/m/1.msg"}), 0);
  EXPECT_EQ(host.queue, "");
  EXPECT_EQ(host.script.delivered.back(), "/home/user/PDF/1.pdf");
}

TEST_F(BatchFixture, MergesThePrintedMessagesInListOrderIntoOnePdf) {
  MakeTree();
  host.script.layout_failures["/r/sub/b.msg"] = "not a message file";
  EXPECT_EQ(Run({"--merge", "all.pdf", "--attachments", "embed", "--report", "r.csv", "/r"}), 1);
  EXPECT_TRUE(host.embed);
  EXPECT_THAT(host.merged, ElementsAre("a.msg <- /tmp/quillmere-merge1/a.pdf",
                                       "a.msg <- /tmp/quillmere-merge1/a (2).pdf"));
  EXPECT_EQ(host.merged_into, "/work/all.pdf");
  EXPECT_EQ(host.reports["r.csv"],
            "path,result,output,reason,pages,milliseconds,attachments\r\n"
            "/r/a.msg,printed,/work/all.pdf,,2,255,\r\n"
            "/r/sub/a.msg,printed,/work/all.pdf,,2,255,\r\n"
            "/r/sub/b.msg,failed,,not a message file,0,3,\r\n");
  EXPECT_FALSE(files.Exists("/tmp/quillmere-merge1"));  // the separate PDFs are gone
  EXPECT_THAT(host.console.lines.back(), HasSubstr("3 messages: 2 printed, 1 failed"));
}

TEST_F(BatchFixture, AMergedPdfThatCannotBeWrittenPrintsNothing) {
  MakeTree();
  host.merge_fails = true;
  EXPECT_EQ(Run({"--merge", "/full/all.pdf", "--report", "r.csv", "/r"}), 1);
  EXPECT_THAT(host.console.errors,
              ElementsAre("quillmere-batch: cannot write the merged PDF: No space left on device"));
  EXPECT_THAT(host.reports["r.csv"],
              HasSubstr("/r/a.msg,failed,,not printed: the merged PDF cannot be written: No "
                        "space left on device,2,255,\r\n"));
  EXPECT_THAT(host.console.lines.back(), HasSubstr("3 messages: 0 printed, 3 failed"));
  EXPECT_FALSE(files.Exists("/tmp/quillmere-merge1"));
}

TEST_F(BatchFixture, JoinsAsTheMailRouteJoinsAndPrintsOnce) {
  files.AddFolder("/m");
  for (const char* name : {"/m/1.msg", "/m/bad.msg", "/m/2.msg", "/m/3.msg"})
    files.AddFile(name);
  EXPECT_EQ(Run({"--join", "--pdf", "/o", "--report", "r.csv", "/m"}), 1);
  EXPECT_THAT(host.script.delivered, ElementsAre("/o/JoinedMSG.pdf"));
  EXPECT_EQ(host.script.joined_subject, "1.msg ; 2.msg ; 3.msg");
  EXPECT_EQ(host.script.joined_to, "to 1.msg ; to 2.msg ; to 3.msg");
  EXPECT_EQ(host.script.joined_body, "1.msg\r\n\r\n2.msg\r\n\r\n3.msg");
  EXPECT_EQ(host.script.joined_format, 2);
  EXPECT_THAT(host.console.errors, ElementsAre(HasSubstr("/m/bad.msg: Cannot open the message")));
  const std::string& report = host.reports["r.csv"];
  EXPECT_THAT(report, HasSubstr("/m/1.msg,printed,/o/JoinedMSG.pdf,,7,"));
  EXPECT_THAT(report, HasSubstr("/m/2.msg,printed,/o/JoinedMSG.pdf,,0,"));
  EXPECT_THAT(report, HasSubstr("/m/bad.msg,failed,,\"Cannot open"));
}

TEST_F(BatchFixture, CtrlCStopsBetweenPrintoutsAndTheReportCoversWhatWasDone) {
  files.AddFolder("/m");
  for (const char* name : {"/m/1.msg", "/m/2.msg", "/m/3.msg", "/m/4.msg", "/m/5.msg", "/m/6.msg"})
    files.AddFile(name);
  host.script.after_delivery = [&] { host.interrupted = true; };
  EXPECT_EQ(Run({"--pdf", "/o", "--jobs", "1", "--report", "r.csv", "/m"}), 130);
  EXPECT_THAT(host.script.delivered, ElementsAre("/o/6.pdf"));  // all started, the last first
  EXPECT_EQ(host.script.discarded, 0u);
  const std::string& report = host.reports["r.csv"];
  EXPECT_THAT(report, HasSubstr("/m/6.msg,printed,/o/6.pdf,,2,"));
  EXPECT_THAT(report, HasSubstr("/m/1.msg,skipped,,not printed: the run was stopped,0,0"));
  EXPECT_THAT(host.console.lines.back(),
              HasSubstr("6 messages: 1 printed, 0 failed, 5 not printed"));
  EXPECT_THAT(host.console.errors, ElementsAre("quillmere-batch: stopped by Ctrl-C"));
}

TEST_F(BatchFixture, APrintoutThatFailsAsTheRunStopsIsNotPrintedRatherThanFailed) {
  files.AddFolder("/m");
  files.AddFile("/m/1.msg");
  host.script.layout_failures["/m/1.msg"] = "the page renderer was killed";
  host.script.during_collect = [&] { host.interrupted = true; };
  EXPECT_EQ(Run({"--pdf", "/o", "--report", "r.csv", "/m"}), 130);
  EXPECT_THAT(host.reports["r.csv"],
              HasSubstr("/m/1.msg,skipped,,not printed: the run was stopped,0,0"));
  EXPECT_THAT(host.console.errors, ElementsAre("quillmere-batch: stopped by Ctrl-C"));
}

TEST_F(BatchFixture, UsageErrorsAndNothingToDoExitWithTwo) {
  files.AddFolder("/empty");
  files.AddFile("/empty/notes.txt");
  struct Case {
    Lines arguments;
    std::string error;
  };
  const Case cases[] = {
      {{}, "no message files or folders given"},
      {{"--jobs", "none", "/x.msg"}, "--jobs takes a number from 1 to 64"},
      {{"--printer", "Nowhere", "/x.msg"}, "there is no printer named 'Nowhere'"},
      {{"--pdf", "/o", "/empty"},
       "nothing to print: no message files found (a folder's files "
       "must match *.msg)"},
  };
  for (const Case& c : cases) {
    host.console.errors.clear();
    EXPECT_EQ(Run(c.arguments), 2);
    ASSERT_FALSE(host.console.errors.empty());
    EXPECT_EQ(host.console.errors[0], "quillmere-batch: " + c.error);
  }
  EXPECT_TRUE(host.script.delivered.empty());
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_THAT(host.console.lines.back(), HasSubstr("Usage: quillmere-batch"));
}

TEST_F(BatchFixture, TerminalShowsABarQuietShowsOnlyFailures) {
  MakeTree();
  host.console.terminal = true;
  EXPECT_EQ(Run({"--pdf", "/o", "/r"}), 0);
  EXPECT_THAT(host.console.statuses.front(), HasSubstr("0/3"));
  EXPECT_EQ(host.console.statuses.back(), "");  // cleared before the summary
  EXPECT_EQ(host.console.lines.size(), 1u);     // only the summary
  host.console.statuses.clear();
  host.console.lines.clear();
  host.console.terminal = false;
  host.script.layout_failures["/r/a.msg"] = "damaged";
  EXPECT_EQ(Run({"--quiet", "--pdf", "/o", "/r"}), 1);
  EXPECT_TRUE(host.console.lines.empty());
  EXPECT_THAT(host.console.errors, ElementsAre("quillmere-batch: /r/a.msg: damaged"));
}

TEST_F(BatchFixture, AReportThatCannotBeWrittenIsAFailure) {
  files.AddFolder("/m");
  files.AddFile("/m/1.msg");
  host.report_fails = true;
  EXPECT_EQ(Run({"--pdf", "/o", "--report", "/ro/r.json", "/m"}), 1);
  EXPECT_THAT(host.console.errors,
              ElementsAre("quillmere-batch: cannot write the report: Permission denied"));
}

}  // namespace
}  // namespace qm::batch
