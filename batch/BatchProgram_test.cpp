// quillmere-batch on the test doubles: the list from folders and files, the names, a failing
// message among good ones, the order a printer gets its printouts in, the joined printout,
// Ctrl-C in the middle, the report and the exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "batch/BatchProgram.h"
#include "batch/BatchRun.h"
#include "batch/MergeReports.h"
#include "testing/FakePlatform.h"

namespace qm::batch {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using Lines = std::vector<std::string>;

// Keeps each console channel in its own list so the checks can tell standard output (`out` and
// `data`) from standard error (`statuses`, `lines` and `errors`). The width is fixed at 80, and
// `terminal` decides what the run is told about whether it writes to a terminal.
struct RecordingConsole : Console {
  bool IsTerminal() override { return terminal; }
  std::size_t Width() override { return 80; }
  void Status(const std::string& line) override { statuses.push_back(line); }
  void Line(const std::string& line) override { out.push_back(line); }
  void Data(const std::string& bytes) override { data += bytes; }
  void Note(const std::string& line) override { lines.push_back(line); }
  void Error(const std::string& line) override { errors.push_back(line); }
  bool terminal = false;
  Lines statuses, out, lines, errors;  // out: standard output; the rest go to standard error
  std::string data;                    // standard output's bytes
};

// A mail item of a message file: its subject is the file's name.
class NamedItem : public MailItem {
 public:
  // The subject and body start as the file's name and To starts as "to " plus it, so for "1.msg" a
  // join of three such items reads "1.msg ; 2.msg ; 3.msg" and "to 1.msg ; to 2.msg ; to 3.msg".
  explicit NamedItem(std::string name) : subject_(name), to_("to " + name), body_(name) {}
  std::string Body() override { return body_; }
  void SetBody(const std::string& body) override { body_ = body; }
  // This is not an override; LayOutItem reaches it through a dynamic_cast, so the joined item's
  // format can be checked against the 2 the join sets, where a fresh item has 1.
  int BodyFormat() const { return format_; }
  void SetBodyFormat(int format) override { format_ = format; }
  std::string To() override { return to_; }
  void SetTo(const std::string& to) override { to_ = to; }
  std::string CC() override { return cc_; }
  void SetCC(const std::string& cc) override { cc_ = cc; }
  std::string Subject() override { return subject_; }
  void SetSubject(const std::string& subject) override { subject_ = subject; }
  // Does nothing: what reaches the printer is recorded by ScriptedPrinter, not by the item.
  void PrintOut() override {}

 private:
  std::string subject_, to_, cc_, body_;
  int format_ = 1;
};

// Opens message files by path alone, without touching the file system. Any path containing "bad"
// raises Failure(-1, ...); any other path gives an item named after its last component, so
// "/m/1.msg" becomes "1.msg", and a path with no '/' keeps its whole text because npos + 1 wraps
// to 0.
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
  // A message path found here fails its layout with this reason; its report row then shows 0 pages
  // and 3 milliseconds, as in ",not a message file,0,3,".
  std::map<std::string, std::string> layout_failures;    // by message path
  std::map<std::string, std::string> delivery_failures;  // by message path
  // Runs after each Deliver, whether that delivery failed or not; the Ctrl-C test uses it to raise
  // the interrupt right after the first printout is delivered.
  std::function<void()> after_delivery;
  // Runs at the start of each Collect, before anything is taken off the started list, so an
  // interrupt can arrive while a printout is still being laid out.
  std::function<void()> during_collect;
  // Set by the printer.
  Lines delivered;  // the PDF or the title, in delivery order
  // The largest count of started-but-not-collected plus laid-out-but-not-delivered printouts seen
  // at any Start.
  std::size_t most_in_flight = 0;
  std::size_t discarded = 0;
  // Filled only by LayOutItem, that is, only by a joined printout.
  std::string joined_subject, joined_to, joined_body;
  int joined_format = 0;
};

// Lays out the last started printout first, one per wait, so printouts finish out of order.
class ScriptedPrinter : public MessagePrinter {
 public:
  // Holds a reference to the script, so the script must outlive the printer; FakeHost owns both
  // and builds the printer from its own `script`.
  explicit ScriptedPrinter(PrinterScript& script) : script_(script) {}
  // Start only queues the job; nothing is laid out until Collect pops it.
  void Start(const PrintJob& job) override {
    started_.push_back(job);
    // For example, five messages all started before the first Collect give 5, even with --jobs 3.
    script_.most_in_flight = std::max(script_.most_in_flight, started_.size() + laid_.size());
  }
  // Its argument is ignored. Each call takes the most recently started job, so printouts come back
  // last-first: with six messages all started, 6.msg is laid out first. With nothing started it
  // returns an empty list.
  std::vector<LaidOut> Collect(int) override {
    if (script_.during_collect) script_.during_collect();
    if (started_.empty()) return {};
    PrintJob job = started_.back();
    started_.pop_back();
    auto failure = script_.layout_failures.find(job.path);
    // A failed layout is not kept in `laid_`, so no Deliver or Discard can follow for that index.
    if (failure != script_.layout_failures.end())
      return {{job.index, false, failure->second, 0, 3}};
    // Kept by index so that a later Deliver or Discard can find the job; a success reports 2
    // pages.
    laid_[job.index] = job;
    return {{job.index, true, "", 2, 5}};
  }
  // laid_.at raises std::out_of_range for an index that was never laid out, or was already
  // delivered or discarded. It returns the failure reason, or the empty text when the printout was
  // delivered.
  std::string Deliver(std::size_t index) override {
    PrintJob job = laid_.at(index);
    laid_.erase(index);
    std::string reason;
    auto failure = script_.delivery_failures.find(job.path);
    if (failure != script_.delivery_failures.end()) {
      reason = failure->second;
    } else {
      // A printer-queue job has no output path, so its title is recorded instead; with five
      // messages 1.msg to 5.msg the list reads "1" to "5".
      script_.delivered.push_back(job.output.empty() ? job.title : job.output);
    }
    if (script_.after_delivery) script_.after_delivery();
    return reason;
  }
  // Drops a laid-out printout without delivering it and counts the drop; the Ctrl-C test expects
  // no drops.
  void Discard(std::size_t index) override {
    laid_.erase(index);
    ++script_.discarded;
  }
  // The run opens message files through this application, so every path containing "bad" fails to
  // open.
  MailApplication& Mail() override { return application_; }
  // The joined printout takes this path instead of Start and Collect. It records the joined item's
  // fields, with a dynamic_cast that raises std::bad_cast for any item that is not a NamedItem. It
  // reports 7 pages, which the report gives to the first joined message and 0 to the others.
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

// Keeps the outside world in memory. The public fields are set before Run to script what the host
// answers, and read afterwards to see what the run asked of it.
class FakeHost : public BatchHost {
 public:
  const Platform& Services() override { return platform_; }
  Console& Output() override { return console; }
  // Each call moves the clock on by 0.25 s, and Sleep adds its own seconds, so time passes
  // steadily without real waiting.
  double Seconds() override { return clock += 0.25; }
  bool Interrupted() override { return interrupted; }
  // Two processors give the 4 jobs the first run expects on the mail route.
  unsigned Processors() override { return 2; }
  // A relative path is put under "/work", so "out" becomes "/work/out". An empty path reads the
  // string's terminating '\0' and becomes "/work/".
  std::string AbsolutePath(const std::string& path) override {
    return path[0] == '/' ? path : "/work/" + path;
  }
  std::string PdfWriterFolder() override { return "/home/user/PDF"; }
  // Records how the printer was asked for and replaces any earlier printer, destroying it.
  // `printer` stays null until the first call, which is how the checks see that no printer was
  // made.
  MessagePrinter& MakePrinter(Route r, const std::string& q, std::size_t j,
                              AttachmentMode e) override {
    route = r;
    queue = q;
    jobs = j;
    // With "--attachments embed" this comes out true in the merge run.
    embed = EmbedsAttachments(e);
    printer = std::make_unique<ScriptedPrinter>(script);
    return *printer;
  }
  // With `report_fails` set, each write raises Failure 70. Otherwise the text replaces any earlier
  // report at that path, and ReadReport reads from the same map, so --merge-reports sees reports
  // that earlier runs wrote.
  void WriteReport(const std::string& path, const std::string& text) override {
    if (report_fails) throw Failure(70, "Permission denied");
    reports[path] = text;
  }
  // The folder is recorded before a failure is raised, so `prepared` lists it even when preparing
  // it fails.
  void PrepareFolder(const std::string& folder) override {
    prepared.push_back(folder);
    if (!folder_failure.empty()) throw Failure(75, folder_failure);
  }
  // The path is put in front of the reason, giving "/gone/r.csv: No such file or directory".
  void CheckReport(const std::string& path) override {
    if (!report_failure.empty()) throw Failure(75, path + ": " + report_failure);
  }
  // The claim is refused when the folder is listed in `holders` and this run has no job, or has a
  // different one; the null hold then comes with the holder's description. For example,
  // holders["/o"] = {"", "process 4242 on node-3"} refuses every run into "/o". Otherwise a fresh
  // shared_ptr<int> is the hold.
  FolderClaim ClaimFolder(const std::string& folder, const std::string& job) override {
    auto held = holders.find(folder);
    if (held != holders.end() && (job.empty() || held->second.first != job))
      return {nullptr, held->second.second};
    return {std::make_shared<int>(0), ""};
  }
  // Counted, so that a run to the built-in PDF writer printer can be shown never to ask.
  std::string PrintServerProblem() override {
    ++server_asked;
    return server_problem;
  }
  // `sleeps` goes up before `on_sleep` runs, so a hook that clears `holders` when it sees 3 lets
  // the claim after the third wait succeed.
  void Sleep(double seconds) override {
    clock += seconds;
    ++sleeps;
    if (on_sleep) on_sleep();
  }
  // A failing merge raises before anything is recorded. Otherwise each part is recorded as "title
  // <- pdf" in the order given.
  void MergePdfs(const std::vector<MergeInput>& parts, const std::string& output) override {
    if (merge_fails) throw Failure(75, "No space left on device");
    for (const MergeInput& part : parts)
      merged.push_back(part.title + " <- " + part.pdf);
    merged_into = output;
  }
  // An unknown path raises Failure 53, which the merge of reports turns into "cannot read the
  // report" and exit 2.
  std::string ReadReport(const std::string& path) override {
    auto it = reports.find(path);
    if (it == reports.end()) throw Failure(53, path + ": No such file or directory");
    return it->second;
  }
  std::string HostName() override { return "node1"; }
  // Only the variables a test puts in `environment` exist; any other name is unset.
  std::optional<std::string> Environment(const std::string& name) override {
    auto it = environment.find(name);
    if (it == environment.end()) return std::nullopt;
    return it->second;
  }
  // The size is the length of the file's content, so the 200000-byte big.msg weighs as much as two
  // hundred of the 1000-byte messages when shares are balanced.
  std::uint64_t FileSize(const std::string& path) override {
    return fake.files.Exists(path) ? fake.files.Content(path).size() : 0;
  }
  // Records the folder and the last key; an empty `cleaned` after a dry run shows that nothing was
  // prepared for writing.
  void PrepareOutputFolder(const std::string& folder, const std::string& key) override {
    cleaned.push_back(folder);
    job_key = key;
  }

  // Must be declared before `platform_`: members are built in declaration order, and `platform_`
  // is built from this object.
  fake::FakePlatform fake;
  RecordingConsole console;
  PrinterScript script;
  double clock = 0;
  bool interrupted = false;
  bool report_fails = false;
  std::map<std::string, std::string> reports;
  std::string folder_failure, report_failure;
  std::map<std::string, std::pair<std::string, std::string>> holders;  // folder: job, holder
  std::vector<std::string> prepared;
  int sleeps = 0;
  std::string server_problem;
  int server_asked = 0;
  std::function<void()> on_sleep;
  bool merge_fails = false;
  Lines merged;  // "title <- pdf" of each part, in order
  std::string merged_into;
  std::map<std::string, std::string> environment;
  Lines cleaned;  // folders whose stale temporary files were looked for
  std::string job_key;
  Route route = Route::kMail;
  std::string queue;
  std::size_t jobs = 0;
  bool embed = false;
  // Owned by the host so that the checks can inspect it after Run returns; it is replaced only by
  // the next MakePrinter.
  std::unique_ptr<ScriptedPrinter> printer;

 private:
  // Built from `fake`, which is declared earlier and so is already constructed at this point.
  Platform platform_ = fake.Bundle();
};

struct BatchFixture : ::testing::Test {
  FakeHost host;
  // Binds to the host's file system; this works because `host` is declared first and is built
  // before this reference.
  fake::FakeFileSystem& files = host.fake.files;

  // The arguments are those after the program's name, so the list starts with the first option.
  int Run(const Lines& arguments) { return RunBatchProgram(arguments, host); }
  // R with a subfolder; a "~" name and a writable dot file that the walk leaves out.
  void MakeTree() {
    // The walk keeps /r/a.msg, /r/sub/a.msg and /r/sub/b.msg, in that order, as indices 0, 1 and
    // 2; "~lock.msg", the hidden ".trash.msg" and notes.txt are left out.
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

// Names come from list order: the second a.msg becomes "a (2).pdf". The loose c.msg follows the
// folder's files as index 3. Delivery order is not checked, but the report's rows follow the list,
// and a run without --shard reads "0/1".
TEST_F(BatchFixture, PrintsTheListInOrderAndNamesEveryPdf) {
  MakeTree();
  EXPECT_EQ(Run({"--pdf", "out", "--report", "r.csv", "/r/", "/loose/c.msg"}), 0);
  EXPECT_THAT(host.script.delivered,
              UnorderedElementsAre("/work/out/a.pdf", "/work/out/b.pdf", "/work/out/a (2).pdf",
                                   "/work/out/c.pdf"));
  EXPECT_EQ(host.jobs, 4u);  // two pages per processor on the mail route
  EXPECT_EQ(host.reports["r.csv"],
            "path,result,output,reason,pages,milliseconds,index,shard,host,attachments\r\n"
            "/r/a.msg,printed,/work/out/a.pdf,,2,255,0,0/1,node1,\r\n"
            "/r/sub/a.msg,printed,/work/out/a (2).pdf,,2,255,1,0/1,node1,\r\n"
            "/r/sub/b.msg,printed,/work/out/b.pdf,,2,255,2,0/1,node1,\r\n"
            "/loose/c.msg,printed,/work/out/c.pdf,,2,255,3,0/1,node1,\r\n");
  EXPECT_EQ(host.prepared, Lines{"/work/out"});
  EXPECT_TRUE(host.console.errors.empty());
  EXPECT_THAT(host.console.lines.back(), HasSubstr("4 messages: 4 printed, 0 failed"));
  // Without --print0, standard output stays empty even on success.
  EXPECT_TRUE(host.console.out.empty());
}

TEST_F(BatchFixture, NamesDoNotDependOnHowManyAreInFlight) {
  MakeTree();
  std::string reports[2];
  for (int i = 0; i < 2; ++i) {
    // A fresh script for each run, so `most_in_flight` counts only that run.
    host.script = PrinterScript{};
    ASSERT_EQ(Run({"--pdf", "/o", "--jobs", i == 0 ? "1" : "3", "--report", "r.json", "/r"}), 0);
    reports[i] = host.reports["r.json"];
    // The tree has three messages, and both runs start all three before the first Collect, so both
    // reach 3.
    EXPECT_EQ(host.script.most_in_flight, 3u);  // a few waiting for each worker
  }
  // The reports match although --jobs 1 and --jobs 3 differ, so nothing in them depends on how
  // many printouts run at once.
  EXPECT_EQ(reports[0], reports[1]);
}

// A layout failure and a delivery failure both count as failed, and the run still prints a.msg;
// one failure is enough for exit status 1.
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
  EXPECT_THAT(host.reports["r.csv"],
              HasSubstr("/r/sub/a.msg,failed,,not a message file,0,3,1,0/1,node1,\r\n"));
  EXPECT_THAT(host.console.lines.back(), HasSubstr("3 messages: 1 printed, 2 failed"));
}

// Collect hands the printouts back 5 first, yet the queue receives 1 to 5, so delivery to a
// printer waits for list order.
TEST_F(BatchFixture, APrinterGetsItsPrintoutsInListOrder) {
  files.AddFolder("/m");
  for (const char* name : {"/m/1.msg", "/m/2.msg", "/m/3.msg", "/m/4.msg", "/m/5.msg"})
    files.AddFile(name);
  host.fake.printers.printers.push_back("Hall");
  // The queue must be among the printers the platform lists, or the run stops with "there is no
  // printer named".
  EXPECT_EQ(Run({"--printer", "Hall", "--jobs", "3", "--route", "converter", "/m"}), 0);
  EXPECT_EQ(host.queue, "Hall");
  EXPECT_EQ(host.route, Route::kConverter);
  EXPECT_THAT(host.script.delivered, ElementsAre("1", "2", "3", "4", "5"));
  EXPECT_EQ(host.jobs, 3u);
  EXPECT_EQ(host.script.most_in_flight, 5u);  // all of them: three at work, the rest waiting
}

// Without --printer the default printer is used; when it is the built-in PDF writer the queue is
// empty and the PDF goes to PdfWriterFolder.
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

// The failed b.msg is left out of the merge. The printed ones are laid out as separate PDFs in a
// temporary folder, with the usual "(2)" naming, and joined in list order, each bookmarked with
// its message's name. The run exits 1 because of the failure.
TEST_F(BatchFixture, MergesThePrintedMessagesInListOrderIntoOnePdf) {
  MakeTree();
  host.script.layout_failures["/r/sub/b.msg"] = "not a message file";
  EXPECT_EQ(Run({"--merge", "all.pdf", "--attachments", "embed", "--report", "r.csv", "/r"}), 1);
  EXPECT_TRUE(host.embed);
  EXPECT_THAT(host.merged, ElementsAre("a.msg <- /tmp/quillmere-merge1/a.pdf",
                                       "a.msg <- /tmp/quillmere-merge1/a (2).pdf"));
  EXPECT_EQ(host.merged_into, "/work/all.pdf");
  EXPECT_EQ(host.reports["r.csv"],
            "path,result,output,reason,pages,milliseconds,index,shard,host,attachments\r\n"
            "/r/a.msg,printed,/work/all.pdf,,2,255,0,0/1,node1,\r\n"
            "/r/sub/a.msg,printed,/work/all.pdf,,2,255,1,0/1,node1,\r\n"
            "/r/sub/b.msg,failed,,not a message file,0,3,2,0/1,node1,\r\n");
  // The temporary folder is removed once the merge is written.
  EXPECT_FALSE(files.Exists("/tmp/quillmere-merge1"));  // the separate PDFs are gone
  EXPECT_THAT(host.console.lines.back(), HasSubstr("3 messages: 2 printed, 1 failed"));
}

// When the merged PDF cannot be written, each laid-out message becomes failed, keeping its 2 pages
// and 255 ms, and the error is given once rather than once per message.
TEST_F(BatchFixture, AMergedPdfThatCannotBeWrittenPrintsNothing) {
  MakeTree();
  host.merge_fails = true;
  EXPECT_EQ(Run({"--merge", "/full/all.pdf", "--report", "r.csv", "/r"}), 1);
  EXPECT_THAT(host.console.errors,
              ElementsAre("quillmere-batch: cannot write the merged PDF: No space left on device"));
  EXPECT_THAT(host.reports["r.csv"],
              HasSubstr("/r/a.msg,failed,,not printed: the merged PDF cannot be written: No "
                        "space left on device,2,255,0,0/1,node1,\r\n"));
  EXPECT_THAT(host.console.lines.back(), HasSubstr("3 messages: 0 printed, 3 failed"));
  // The temporary folder is removed on this path too.
  EXPECT_FALSE(files.Exists("/tmp/quillmere-merge1"));
}

// bad.msg fails to open and is left out. The other three are joined into one item, with subjects
// and recipients separated by " ; ", bodies by a blank line and format 2, which is printed once as
// JoinedMSG.pdf.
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
  // The reason itself contains double quotes, so its CSV field is wrapped in quotes, as the
  // leading "\"Cannot open" shows.
  EXPECT_THAT(report, HasSubstr("/m/bad.msg,failed,,\"Cannot open"));
}

// With --jobs 1, all six printouts are still started, and Collect lays out 6.msg first. Its
// delivery raises the interrupt, so the other five are reported as skipped, none of them is
// discarded, and the exit status is 130.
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

// A layout failure that arrives after Ctrl-C is reported as skipped with "the run was stopped",
// not as failed with the renderer's reason.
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

// Each usage error and "nothing to print" exit with 2 and one "quillmere-batch: " line on standard
// error. --help and --version go to standard output and exit 0, and QUILLMERE_VERSION comes from
// the build.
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
  EXPECT_THAT(host.console.out.back(), HasSubstr("Usage: quillmere-batch"));
  EXPECT_THAT(host.console.out.back(), HasSubstr("quillmere-batch " QUILLMERE_VERSION "."));
  EXPECT_EQ(Run({"--version"}), 0);
  EXPECT_EQ(host.console.out.back(), "quillmere-batch " QUILLMERE_VERSION);
  // No usage error nor --help nor --version delivers anything.
  EXPECT_TRUE(host.script.delivered.empty());
}

// On a terminal the bar begins at "0/3" and is cleared with an empty status before the one summary
// note. With --quiet there are no notes at all, yet each failure is still given on standard error.
TEST_F(BatchFixture, TerminalShowsABarQuietShowsOnlyFailures) {
  MakeTree();
  host.console.terminal = true;
  EXPECT_EQ(Run({"--pdf", "/o", "/r"}), 0);
  EXPECT_THAT(host.console.statuses.front(), HasSubstr("0/3"));
  EXPECT_EQ(host.console.statuses.back(), "");  // cleared before the summary
  EXPECT_EQ(host.console.lines.size(), 1u);     // only the summary
  EXPECT_TRUE(host.console.out.empty());        // standard output is left to scripts
  host.console.statuses.clear();
  host.console.lines.clear();
  host.console.terminal = false;
  host.script.layout_failures["/r/a.msg"] = "damaged";
  EXPECT_EQ(Run({"--quiet", "--pdf", "/o", "/r"}), 1);
  EXPECT_TRUE(host.console.lines.empty());
  EXPECT_THAT(host.console.errors, ElementsAre("quillmere-batch: /r/a.msg: damaged"));
}

// A report that cannot be written at the end of the run costs exit status 1, with its reason.
TEST_F(BatchFixture, AReportThatCannotBeWrittenIsAFailure) {
  files.AddFolder("/m");
  files.AddFile("/m/1.msg");
  host.report_fails = true;
  EXPECT_EQ(Run({"--pdf", "/o", "--report", "/ro/r.json", "/m"}), 1);
  EXPECT_THAT(host.console.errors,
              ElementsAre("quillmere-batch: cannot write the report: Permission denied"));
}

// Standard output carries only what a script reads: nothing, or with --print0 each PDF written,
// followed by a NUL; a joined PDF once, a printer's jobs not at all.
TEST_F(BatchFixture, Print0GivesThePdfsWrittenAndNothingElse) {
  // b.msg comes before a.msg in the bytes: with --jobs 1 the three printouts are laid out
  // last-first, and PDFs are written as they are laid out rather than in list order.
  MakeTree();
  host.script.layout_failures["/r/sub/a.msg"] = "damaged";
  EXPECT_EQ(Run({"--pdf", "/o", "/r"}), 1);
  EXPECT_EQ(host.console.data, "");
  EXPECT_EQ(Run({"--pdf", "/o", "--print0", "--jobs", "1", "/r"}), 1);
  // The length is given because the literal contains NULs, which would end the text early without
  // it: "/o/b.pdf" and "/o/a.pdf" are 8 bytes each, plus one NUL each, making 18.
  EXPECT_EQ(host.console.data, std::string("/o/b.pdf\0/o/a.pdf\0", 18));  // as written
  host.console.data.clear();
  // A fresh script drops the layout failure, so the joined run succeeds; its one path plus a NUL
  // is 17 bytes.
  host.script = PrinterScript{};
  EXPECT_EQ(Run({"--join", "--pdf", "/o", "--print0", "/r"}), 0);
  EXPECT_EQ(host.console.data, std::string("/o/JoinedMSG.pdf\0", 17));
  host.console.data.clear();
  host.fake.printers.printers.push_back("Hall");
  // Jobs sent to a printer queue write no PDF, so nothing goes to standard output.
  EXPECT_EQ(Run({"--printer", "Hall", "--print0", "/r"}), 0);
  EXPECT_EQ(host.console.data, "");
  EXPECT_TRUE(host.console.out.empty());
}

// A print server that cannot be reached is said once, as that, before the run: not "there is
// no printer named ..." nor a failure for every message after waiting for the server.
TEST_F(BatchFixture, AnUnreachablePrintServerIsSaidOnceBeforeTheRun) {
  MakeTree();
  host.server_problem = "cannot reach the print server at cups.example:631: Connection refused";
  struct Case {
    Lines arguments;
    std::string default_printer;
  };
  const Case cases[] = {
      {{"--printer", "Office", "/r"}, ""}, {{"/r"}, "Office"},  // the default printer is a queue
  };
  // Whether the queue is named with --printer or is the default, the server's problem stops the
  // run with exit 2 before any printer is made.
  for (const Case& c : cases) {
    host.console.errors.clear();
    host.fake.printers.default_printer = c.default_printer;
    EXPECT_EQ(Run(c.arguments), 2);
    EXPECT_THAT(host.console.errors,
                ElementsAre("quillmere-batch: cannot reach the print server at cups.example:631: "
                            "Connection refused"));
    EXPECT_EQ(host.printer, nullptr);
  }
  // The built-in PDF writer printer needs no server.
  host.server_asked = 0;
  host.fake.printers.default_printer = "Tarnwick PDF Writer";
  EXPECT_EQ(Run({"/r"}), 0);
  EXPECT_EQ(Run({"--printer", "Tarnwick PDF Writer", "/r"}), 0);
  EXPECT_EQ(host.server_asked, 0);
  // A server that answers and has no such queue.
  host.server_problem.clear();
  host.console.errors.clear();
  // A server that answers but lacks the queue gives the usual error for an unknown printer.
  EXPECT_EQ(Run({"--printer", "Office", "/r"}), 2);
  EXPECT_THAT(host.console.errors[0], HasSubstr("there is no printer named 'Office'"));
}

// What cannot be written is one error before any message is read, exit 2: not a failure for
// every message, nor a report lost at the end of a long run.
TEST_F(BatchFixture, AnUnusableFolderOrReportIsOneErrorBeforeTheRun) {
  MakeTree();
  struct Case {
    std::string folder_failure, report_failure;
    std::string error;
  };
  const Case cases[] = {
      {"cannot make the folder /o: Not a directory", "",
       "quillmere-batch: cannot make the folder /o: Not a directory"},
      {"cannot write in the folder /o: Read-only file system", "",
       "quillmere-batch: cannot write in the folder /o: Read-only file system"},
      {"", "No such file or directory",
       "quillmere-batch: cannot write the report: /gone/r.csv: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    host.console.errors.clear();
    host.folder_failure = c.folder_failure;
    host.report_failure = c.report_failure;
    EXPECT_EQ(Run({"--pdf", "/o", "--report", "/gone/r.csv", "/r"}), 2);
    EXPECT_THAT(host.console.errors, ElementsAre(c.error));
    EXPECT_TRUE(host.script.delivered.empty());
    EXPECT_EQ(host.printer, nullptr);  // no printer made, no message opened
    EXPECT_TRUE(host.reports.empty());
  }
  // The built-in PDF writer printer's folder is made and checked too; a queue has none.
  host.folder_failure.clear();
  host.report_failure.clear();
  host.prepared.clear();
  host.fake.printers.default_printer = "Tarnwick PDF Writer";
  EXPECT_EQ(Run({"/r"}), 0);
  host.fake.printers.printers.push_back("Hall");
  EXPECT_EQ(Run({"--printer", "Hall", "/r"}), 0);
  // Only the PDF writer run prepared a folder; the run to the "Hall" queue added none.
  EXPECT_THAT(host.prepared, ElementsAre("/home/user/PDF"));
}

// Two runs into one folder would replace each other's PDFs: the second names the first and
// stops, or waits for it with --wait.
TEST_F(BatchFixture, AFolderHeldByAnotherRunStopsOrWaits) {
  MakeTree();
  host.holders["/o"] = {"", "process 4242 on node-3"};
  EXPECT_EQ(Run({"--pdf", "/o", "--report", "r.csv", "/r"}), 2);
  EXPECT_THAT(host.console.errors,
              ElementsAre("quillmere-batch: the PDF folder /o is in use by another run (process "
                          "4242 on node-3); --wait waits for it"));
  EXPECT_TRUE(host.script.delivered.empty());
  EXPECT_TRUE(host.reports.empty());

  // Waiting: said once, asked again until the other run ends.
  host.console.errors.clear();
  host.on_sleep = [&] {
    // Freed on the third sleep, so the claim after it succeeds and all three messages print.
    if (host.sleeps == 3) host.holders.clear();
  };
  EXPECT_EQ(Run({"--pdf", "/o", "--wait", "/r"}), 0);
  EXPECT_EQ(host.sleeps, 3);
  EXPECT_THAT(host.console.lines.front(), HasSubstr("in use by another run (process 4242 on "
                                                    "node-3); waiting for it"));
  EXPECT_EQ(host.script.delivered.size(), 3u);

  // Ctrl-C while waiting.
  host.holders["/o"] = {"", "process 4242 on node-3"};
  // An interrupt while waiting ends the run with exit 130 before anything is printed.
  host.on_sleep = [&] { host.interrupted = true; };
  host.script = PrinterScript{};
  EXPECT_EQ(Run({"--pdf", "/o", "--wait", "/r"}), 130);
  EXPECT_TRUE(host.script.delivered.empty());
}

// A job of seven messages with a name used twice and one large file, in three folders.
struct ShardFixture : BatchFixture {
  // big.msg is 200000 bytes and the other six are 1000 bytes each; a.msg occurs in both x and y.
  void MakeJob() {
    files.AddFolder("/job");
    files.AddFolder("/job/x");
    files.AddFolder("/job/y");
    files.AddFile("/job/big.msg", std::string(200000, 'b'));
    for (const char* name : {"/job/x/a.msg", "/job/x/b.msg", "/job/y/a.msg", "/job/y/c.msg",
                             "/job/y/d.msg", "/job/y/e.msg"})
      files.AddFile(name, std::string(1000, 'm'));
  }
  // (index, path, output) of each row of a report.
  static std::vector<std::tuple<std::size_t, std::string, std::string>> Where(
      const std::string& report) {
    // Only the index, path and output of each row are kept, so reports that differ in shard, host
    // or time still compare equal.
    std::vector<std::tuple<std::size_t, std::string, std::string>> where;
    for (const Row& row : ParseReport(report, ReportFormat::kCsv))
      where.emplace_back(row.index, row.path, row.output);
    return where;
  }
};

// Three shards together deliver exactly the seven PDFs, names included, of one unsharded run. "%i"
// in the report's name gives each shard its own file, and merging the three reports in any order
// gives the whole run's rows.
TEST_F(ShardFixture, ShardsWriteExactlyWhatOneRunWritesAndTheirReportsMergeIntoIt) {
  MakeJob();
  ASSERT_EQ(Run({"--pdf", "/o", "--report", "/whole.csv", "/job"}), 0);
  const Lines whole = host.script.delivered;
  ASSERT_EQ(whole.size(), 7u);
  Lines sharded;
  std::string keys;
  for (const char* shard : {"0/3", "1/3", "2/3"}) {
    host.script = PrinterScript{};
    ASSERT_EQ(Run({"--pdf", "/o", "--shard", shard, "--report", "/r-%i.csv", "/job"}), 0);
    EXPECT_FALSE(host.script.delivered.empty()) << shard;
    sharded.insert(sharded.end(), host.script.delivered.begin(), host.script.delivered.end());
    if (!keys.empty()) {
      // Each shard hands PrepareOutputFolder the same job key.
      EXPECT_EQ(host.job_key, keys);  // one job
    }
    keys = host.job_key;
  }
  EXPECT_THAT(sharded, ::testing::UnorderedElementsAreArray(whole));
  // The large file's shard has nothing else: the shares are balanced by size.
  EXPECT_THAT(host.reports["/r-0.csv"], HasSubstr("/job/big.msg"));
  // big.msg outweighs the rest, so shard 0 has it alone.
  EXPECT_EQ(Where(host.reports["/r-0.csv"]).size(), 1u);

  host.console.lines.clear();
  EXPECT_EQ(Run({"--merge-reports", "/all.csv", "/r-2.csv", "/r-0.csv", "/r-1.csv"}), 0);
  EXPECT_EQ(Where(host.reports["/all.csv"]), Where(host.reports["/whole.csv"]));
  // The merged rows keep the shard each row came from, as ",0,0/3," shows for index 0.
  EXPECT_THAT(host.reports["/all.csv"], HasSubstr(",0,0/3,node1,\r\n"));
  EXPECT_THAT(host.console.lines,
              ElementsAre("7 messages in 3 shards: 7 printed, 0 failed, 0 skipped"));
}

// In the first case the shard is (6 - 4) / 2 = 1 of the count 3, so "1/3". JOB_COMPLETION_INDEX
// needs the count given as env/N, and an index of 4 is outside a count of 4.
TEST_F(ShardFixture, ShardsComeFromTheEnginesEnvironment) {
  MakeJob();
  struct Case {
    std::map<std::string, std::string> environment;
    std::string spec;
    std::string shard;  // expected in the report, or the usage error
  };
  const Case cases[] = {
      {{{"SLURM_ARRAY_TASK_ID", "6"},
        {"SLURM_ARRAY_TASK_MIN", "4"},
        {"SLURM_ARRAY_TASK_STEP", "2"},
        {"SLURM_ARRAY_TASK_COUNT", "3"}},
       "env",
       "1/3"},
      {{{"JOB_COMPLETION_INDEX", "2"}}, "env/4", "2/4"},
      {{{"JOB_COMPLETION_INDEX", "2"}},
       "env",
       "--shard env: the task count is not in the environment; give it as env/N"},
      {{{"JOB_COMPLETION_INDEX", "4"}}, "env/4", "--shard env: task 4 is not one of 4"},
      {{},
       "env/2",
       "--shard env: no task index in the environment (SLURM_ARRAY_TASK_ID or "
       "JOB_COMPLETION_INDEX)"},
  };
  for (const Case& c : cases) {
    host.environment = c.environment;
    host.console.errors.clear();
    host.reports.clear();
    const int status = Run({"--pdf", "/o", "--shard", c.spec, "--report", "/r.json", "/job"});
    // An expected shard such as "1/3" has its '/' at position 1; each expected error begins
    // "--shard", so there is no '/' at that position.
    if (c.shard.find('/') == 1) {
      EXPECT_EQ(status, 0) << c.spec;
      EXPECT_THAT(host.reports["/r.json"], HasSubstr("\"shard\": \"" + c.shard + "\""));
    } else {
      EXPECT_EQ(status, 2) << c.spec;
      EXPECT_THAT(host.console.errors, ::testing::Contains("quillmere-batch: " + c.shard));
    }
  }
  // The engine's job id names the job for every task.
  host.environment = {{"SLURM_ARRAY_JOB_ID", "4242"},
                      {"SLURM_ARRAY_TASK_ID", "0"},
                      {"SLURM_ARRAY_TASK_COUNT", "2"}};
  EXPECT_EQ(Run({"--pdf", "/o", "--shard", "env", "/job"}), 0);
  EXPECT_EQ(host.job_key, "4242");
  EXPECT_EQ(Run({"--pdf", "/o", "--shard", "env", "--job-id", "court-7", "/job"}), 0);
  EXPECT_EQ(host.job_key, "court-7");
}

// Each bad shard, and each combination refused with it, exits with 2 before anything is printed; a
// printer run's --skip-existing and a merged report whose name ends in neither .csv nor .json fail
// the same way.
TEST_F(ShardFixture, AWrongShardOrOneWithAPrinterIsAUsageError) {
  MakeJob();
  host.fake.printers.printers.push_back("Hall");
  const char* const form = "--shard takes I/N (I from 0 to N-1), env or env/N";
  struct Case {
    Lines arguments;
    std::string error;
  };
  const Case cases[] = {
      {{"--pdf", "/o", "--shard", "3/3", "/job"},
       "--shard 3/3: the index must be less than the count"},
      {{"--pdf", "/o", "--shard", "0/0", "/job"}, form},
      {{"--pdf", "/o", "--shard", "a/b", "/job"}, form},
      {{"--pdf", "/o", "--shard", "1", "/job"}, form},
      {{"--pdf", "/o", "--shard", "-1/3", "/job"}, form},
      {{"--pdf", "/o", "--shard", "1/3x", "/job"}, form},
      {{"--printer", "Hall", "--shard", "0/2", "/job"},
       "--shard writes PDFs only: give the folder with --pdf (not --printer)"},
      {{"--shard", "0/2", "/job"},
       "--shard writes PDFs only: give the folder with --pdf (not --printer)"},
      {{"--pdf", "/o", "--join", "--shard", "0/2", "/job"},
       "--shard and --join cannot be used together (each shard would join its own)"},
      {{"--printer", "Hall", "--skip-existing", "/job"},
       "--skip-existing looks for PDFs: give the folder with --pdf"},
      {{"--merge-reports", "/m.txt", "/r.csv"},
       "the merged report's name must end in .csv or .json"},
  };
  for (const Case& c : cases) {
    host.console.errors.clear();
    EXPECT_EQ(Run(c.arguments), 2) << c.error;
    ASSERT_FALSE(host.console.errors.empty());
    EXPECT_EQ(host.console.errors[0], "quillmere-batch: " + c.error);
  }
  EXPECT_TRUE(host.script.delivered.empty());
}

// The existing a.pdf and big.pdf count as skipped. Names are still given to all seven, so the
// second a.msg gets "a (2).pdf", and the skipped row for index 1 names the PDF that is there.
TEST_F(ShardFixture, SkipExistingPrintsOnlyWhatIsMissingAndCountsTheRestAsDone) {
  MakeJob();
  files.AddFolder("/o");
  files.AddFile("/o/a.pdf", "%PDF");
  files.AddFile("/o/big.pdf", "%PDF");
  EXPECT_EQ(Run({"--pdf", "/o", "--skip-existing", "--report", "/r.csv", "/job"}), 0);
  EXPECT_THAT(host.script.delivered,
              UnorderedElementsAre("/o/a (2).pdf", "/o/b.pdf", "/o/c.pdf", "/o/d.pdf", "/o/e.pdf"));
  EXPECT_THAT(host.reports["/r.csv"],
              HasSubstr("/job/x/a.msg,skipped,/o/a.pdf,its PDF is there already,0,0,1,0/1,"));
  EXPECT_THAT(host.console.lines.back(),
              HasSubstr("7 messages: 5 printed, 0 failed, 2 skipped (PDF there)"));
  // A share with nothing left to do succeeds, so that an engine's retry ends the job.
  for (const std::string& pdf : host.script.delivered)
    files.AddFile(pdf, "%PDF");
  host.script = PrinterScript{};
  // Once every PDF exists, the share prints nothing and still exits 0.
  EXPECT_EQ(Run({"--pdf", "/o", "--skip-existing", "--shard", "1/2", "--report", "/r.csv", "/job"}),
            0);
  EXPECT_TRUE(host.script.delivered.empty());
}

TEST_F(ShardFixture, DryRunListsTheShareAndPrintsNothing) {
  MakeJob();
  // A dry run writes one line per message of its share (index, path and PDF, separated by tabs)
  // and neither cleans nor prepares the folder.
  EXPECT_EQ(Run({"--pdf", "/o", "--shard", "0/3", "--dry-run", "/job"}), 0);
  EXPECT_THAT(host.console.out, ElementsAre("0\t/job/big.msg\t/o/big.pdf"));
  EXPECT_TRUE(host.script.delivered.empty());
  EXPECT_TRUE(host.cleaned.empty());
  EXPECT_TRUE(host.prepared.empty());
}

TEST_F(ShardFixture, AMergeOfAnIncompleteOrFailedJobExitsWithOne) {
  MakeJob();
  host.script.layout_failures["/job/y/c.msg"] = "damaged";
  for (const char* shard : {"0/3", "1/3", "2/3"})
    Run({"--pdf", "/o", "--shard", shard, "--report", "/r-%i.json", "/job"});
  host.console.errors.clear();
  host.console.lines.clear();
  // One failed row makes the merge exit 1 with only the summary, and no error line.
  EXPECT_EQ(Run({"--merge-reports", "/m.csv", "/r-0.json", "/r-1.json", "/r-2.json"}), 1);
  EXPECT_THAT(host.console.lines, ElementsAre(HasSubstr("6 printed, 1 failed, 0 skipped")));
  EXPECT_TRUE(host.console.errors.empty());

  host.console.errors.clear();
  // Without shard 1's report the job is incomplete: exit 1 with the shard named.
  EXPECT_EQ(Run({"--merge-reports", "/m.csv", "/r-0.json", "/r-2.json"}), 1);
  EXPECT_THAT(host.console.errors,
              ::testing::Contains(HasSubstr("the job is not complete: no rows from shard 1 of 3")));

  host.console.errors.clear();
  // A report that cannot be read is exit 2.
  EXPECT_EQ(Run({"--merge-reports", "/m.csv", "/r-0.json", "/missing.csv"}), 2);
  EXPECT_THAT(host.console.errors, ElementsAre(HasSubstr("cannot read the report")));
}

}  // namespace
}  // namespace qm::batch
