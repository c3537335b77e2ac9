// quillmere-batch as a user runs it: a folder tree with bad input among good messages, an
// output folder that cannot be written or fills up, Ctrl-C in the middle, and the corpus to
// PDFs on both routes.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "adapters/linux/CupsTestServers.h"
#include "adapters/linux/OfficeConversion.h"
#include "adapters/linux/OutputFolder.h"
#include "msgwriter/MessageWriter.h"
#include "testing/MessageFile.h"
#include "testing/TinyPictures.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// A file that cannot be opened reads as an empty string, which the checks below treat as missing
// output.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// status stays -1 only if it is never filled in. RunBatch always sets it.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs quillmere-batch from `folder` with the arguments, no shell in between. `limit_bytes`
// caps the size of every file it writes; `while_running` is called with its process id.
Outcome RunBatch(const fs::path& folder, const std::vector<std::string>& arguments,
                 long limit_bytes = 0, const std::function<void(pid_t)>& while_running = {}) {
  // Both files live in the run's folder and are truncated by each run, so they hold only the
  // latest run. The --wait test reads stderr.txt while the program is still running.
  const fs::path out = folder / "stdout.txt";
  const fs::path err = folder / "stderr.txt";
  // The char pointers point into argv_text, which must stay alive until execv. The forked child
  // has its own copy of them.
  std::vector<std::string> argv_text{QUILLMERE_BATCH_PATH};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : argv_text)
    argv.push_back(text.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Changing directory makes relative arguments such as "mail" and "out" resolve inside the
    // test's folder. Exit 126 and 127 mark a failed chdir and a failed exec.
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    // The limit applies to every file the child writes. A write past it fails with "File too
    // large", which the full-disk case looks for.
    if (limit_bytes > 0) {
      const rlimit limit{static_cast<rlim_t>(limit_bytes), static_cast<rlim_t>(limit_bytes)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Called in the parent before waitpid, so the callback runs alongside the child. The child is
  // not reaped until it returns.
  if (while_running) while_running(pid);
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome outcome;
  // A signal death is reported as 128 plus the signal number, as shells do. For example, SIGKILL
  // gives 137.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.out = ReadAll(out);
  outcome.err = ReadAll(err);
  return outcome;
}

// The subject appears in the headers and in both bodies, so the text of a PDF can be matched by
// "Body of <subject>".
void WriteMessage(const fs::path& path, const std::string& subject) {
  testing::MessageBuilder message;
  message.SetSubject(subject)
      .SetSender("Ann Archer", "ann@example.org")
      .SetDisplayTo("Bob Baker")
      .SetTransportHeaders(
          "From: Ann Archer <ann@example.org>\r\nTo: Bob Baker "
          "<bob@example.org>\r\nSubject: " +
          subject + "\r\nDate: Mon, 6 Dec 2021 19:05:09 +0000\r\n")
      .SetBody("Body of " + subject)
      .SetRtfBody("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Body of " + subject + "\\par}");
  testing::WriteMessageFile(message, path);
}

// The names in a folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The file must start with "%PDF-" and have "%%EOF" in its last 32 bytes. min() keeps the search
// start at 0 for files shorter than that.
bool IsWholePdf(const fs::path& path) {
  const std::string pdf = ReadAll(path);
  return pdf.rfind("%PDF-", 0) == 0 &&
         pdf.find("%%EOF", pdf.size() - std::min<std::size_t>(pdf.size(), 32)) != std::string::npos;
}

// Runs pdftotext from PATH into text.txt in `folder` and returns what that file then holds.
std::string PdfText(const fs::path& pdf, const fs::path& folder) {
  const fs::path text = folder / "text.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    execlp("pdftotext", "pdftotext", pdf.c_str(), text.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return ReadAll(text);
}

// The titles of a PDF's outline in order, each indented two blanks a level below the top.
std::vector<std::string> OutlineTitles(const fs::path& pdf) {
  const std::string bytes = ReadAll(pdf);
  QPDF document;
  document.processMemoryFile("outline", bytes.data(), bytes.size());
  std::vector<std::string> titles;
  std::function<void(std::vector<QPDFOutlineObjectHelper>, const std::string&)> walk =
      [&](std::vector<QPDFOutlineObjectHelper> items, const std::string& indent) {
        for (QPDFOutlineObjectHelper& item : items) {
          titles.push_back(indent + item.getTitle());
          walk(item.getKids(), indent + "  ");
        }
      };
  walk(QPDFOutlineDocumentHelper(document).getTopLevelOutlines(), "");
  return titles;
}

// The report's rows as (path, result, output, reason) from the JSON the program writes.
struct ReportRow {
  std::string path, result, output, reason;
};
// The pattern expects the keys in this order with one space after each colon. Captured values stay
// JSON-escaped, so a newline in a path reads as backslash-n.
std::vector<ReportRow> JsonRows(const std::string& json) {
  static const std::regex row(
      R"re(\{"path": "((?:[^"\\]|\\.)*)", "result": "(\w+)", "output": "((?:[^"\\]|\\.)*)", "reason": "((?:[^"\\]|\\.)*)")re");
  std::vector<ReportRow> rows;
  for (std::sregex_iterator it(json.begin(), json.end(), row), end; it != end; ++it)
    rows.push_back({(*it)[1], (*it)[2], (*it)[3], (*it)[4]});
  return rows;
}

// Each test gets its own new folder from mkdtemp.
struct BatchE2e : ::testing::Test {
  fs::path work;
  void SetUp() override {
    char pattern[] = "/tmp/quillmere-batch-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    work = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // Owner permissions are restored first, so a folder a test left unreadable or unwritable can
    // still be removed.
    fs::permissions(work, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(work, ignored);
  }
};

TEST_F(BatchE2e, BadInputAmongGoodMessagesInATreeWithALinkLoop) {
  const fs::path root = work / "mail";
  fs::create_directories(root / "sub" / "deeper");
  // Quotes, a command substitution and shell separators. The missing "pwned" file shows the name
  // never reached a shell.
  const std::string hostile = "it's \"quoted\" $(touch pwned) ; rm -rf x `y` & z";
  WriteMessage(root / "good 1.msg", "good 1");
  WriteMessage(root / (hostile + ".msg"), "hostile");
  WriteMessage(root / "line\nbreak.msg", "line break");
  // A name starting with '~' is written, but it appears neither among the outputs nor in the
  // report below.
  WriteMessage(root / "~lock.msg", "left out");
  std::ofstream(root / "broken.msg") << "this is not a compound file";
  WriteMessage(root / "sub" / "good 2.msg", "good 2");
  WriteMessage(root / "sub" / "deeper" / "good 3.msg", "good 3");
  // From mail/sub/deeper, "../.." points back at mail. The report holding each message once shows
  // the walk does not follow the link.
  fs::create_directory_symlink("../..", root / "sub" / "deeper" / "loop");

  const Outcome run = RunBatch(work, {"--route", "converter", "--pdf", "out", "--report",
                                      "report.json", "--jobs", "2", "mail"});
  // Status 1 because one message, broken.msg, failed while the rest printed.
  EXPECT_EQ(run.status, 1) << run.err;
  // Standard output is left to what scripts read; the lines and the summary go with the
  // failures to standard error: one failure, five printed lines, the summary.
  EXPECT_EQ(run.out, "");
  EXPECT_THAT(run.err, HasSubstr("quillmere-batch: mail/broken.msg: not a message file (The "
                                 "provided stream is not a valid IStorage)\n"));
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 7) << run.err;
  // Output names drop the apostrophe, the double quotes and the line break: "it's" becomes "its"
  // and "line\nbreak" becomes "linebreak".
  EXPECT_EQ(Names(work / "out"),
            (std::vector<std::string>{"good 1.pdf", "good 2.pdf", "good 3.pdf",
                                      "its quoted $(touch pwned) ; rm -rf x `y` & z.pdf",
                                      "linebreak.pdf"}));
  EXPECT_FALSE(fs::exists(work / "pwned"));
  for (const std::string& name : Names(work / "out"))
    EXPECT_TRUE(IsWholePdf(work / "out" / name)) << name;
  EXPECT_THAT(PdfText(work / "out" / "good 3.pdf", work), HasSubstr("Body of good 3"));

  // The list in walk order: the folder's files by name, then each level below it.
  const std::vector<ReportRow> rows = JsonRows(ReadAll(work / "report.json"));
  std::vector<std::string> listed;
  for (const ReportRow& row : rows)
    listed.push_back(row.path + " " + row.result);
  // Within mail, "broken" sorts before "good 1", which sorts before "it's". The hostile name's
  // quotes appear JSON-escaped, hence the regex_replace on the expected row.
  EXPECT_EQ(listed,
            (std::vector<std::string>{
                "mail/broken.msg failed", "mail/good 1.msg printed",
                "mail/" + std::regex_replace(hostile, std::regex("\""), "\\\"") + ".msg printed",
                "mail/line\\nbreak.msg printed", "mail/sub/good 2.msg printed",
                "mail/sub/deeper/good 3.msg printed"}));
  EXPECT_THAT(run.err, HasSubstr("6 messages: 5 printed, 1 failed"));
}

TEST_F(BatchE2e, AnOutputFolderThatCannotBeMadeIsOneErrorAndAFullDiskFailsEachMessage) {
  const fs::path root = work / "mail";
  fs::create_directories(root);
  WriteMessage(root / "a.msg", "a");
  WriteMessage(root / "b.msg", "b");
  std::ofstream(work / "plain-file") << "not a folder";

  // A folder that cannot exist, or a report that cannot be written: one error before any
  // message is read, exit 2, nothing printed.
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // plain-file is a regular file, so no folder can be made under it. "gone" does not exist, so the
  // report has nowhere to go. /proc/self exists but cannot take files, and only the prefix is
  // checked because the system's reason follows.
  const Case cases[] = {
      {{"--pdf", "plain-file/out", "--report", "r.json", "mail"},
       "quillmere-batch: cannot make the folder " + (work / "plain-file/out").string() +
           ": Not a directory\n"},
      {{"--pdf", "out", "--report", "gone/r.json", "mail"},
       "quillmere-batch: cannot write the report: gone/r.json: No such file or directory\n"},
      {{"--pdf", "/proc/self", "mail"}, "quillmere-batch: cannot write in the folder /proc/self: "},
  };
  for (const Case& c : cases) {
    // arguments[1] and [3] are the PDF folder and either the report or the input folder, enough to
    // tell the cases apart.
    SCOPED_TRACE(c.arguments[1] + " " + c.arguments[3]);
    const Outcome run = RunBatch(work, c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.substr(0, c.error.size()), c.error);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // No report and no output folder contents show that the program stopped before reading any
    // message.
    EXPECT_FALSE(fs::exists(work / "r.json"));
    EXPECT_TRUE(Names(work / "out").empty());
  }

  // A disk that fills up, as a limit on the size of every file written: nothing half-written
  // and no temporary file stays behind.
  fs::create_directories(work / "full");
  // With every file capped at 2,048 bytes, each PDF fails to write. The small CSV report still
  // fits, and a.msg is listed as failed with an empty output column.
  Outcome run =
      RunBatch(work, {"--route", "converter", "--pdf", "full", "--report", "r.csv", "mail"}, 2048);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_THAT(run.err, HasSubstr("mail/b.msg: Path/File access error"));
  EXPECT_THAT(run.err, HasSubstr("File too large"));
  // An empty folder means neither a half-written PDF nor a temporary file was left behind.
  EXPECT_TRUE(Names(work / "full").empty());
  EXPECT_THAT(ReadAll(work / "r.csv"), HasSubstr("mail/a.msg,failed,,"));
}

// Two runs into one folder would replace each other's PDFs: the second names the run that holds
// the folder and stops, or waits for it with --wait; a killed run leaves the folder free.
TEST_F(BatchE2e, ASecondRunIntoTheSameFolderStopsOrWaits) {
  const fs::path root = work / "mail";
  fs::create_directories(root);
  WriteMessage(root / "a.msg", "a");
  WriteMessage(root / "b.msg", "b");
  fs::create_directories(work / "out");
  std::string holder;
  // The claim is taken by this test process, so the error names this process's id and host.
  // Resetting the pointer later gives the claim up.
  auto claim = linux_platform::FolderClaim::Take((work / "out").string(), "", holder);
  ASSERT_NE(claim, nullptr);

  Outcome run = RunBatch(work, {"--route", "converter", "--pdf", "out", "mail"});
  EXPECT_EQ(run.status, 2);
  // The buffer is zeroed and gethostname gets one byte less, so the name stays terminated even if
  // it is cut short.
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(run.err, "quillmere-batch: the PDF folder " + (work / "out").string() +
                         " is in use by another run (process " + std::to_string(getpid()) + " on " +
                         host + "); --wait waits for it\n");
  // The lock file is the only entry, so the refused run wrote nothing.
  EXPECT_EQ(Names(work / "out"), std::vector<std::string>{".quillmere-batch.lock"});

  // With --wait it prints once the other run has let go, and leaves only its PDFs.
  run = RunBatch(work, {"--route", "converter", "--pdf", "out", "--wait", "mail"}, 0, [&](pid_t) {
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (ReadAll(work / "stderr.txt").find("waiting for it") == std::string::npos &&
           std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(10ms);
    claim.reset();
  });
  EXPECT_EQ(run.status, 0) << run.err;
  // The waiting run still reports the conflict before it goes on, then exits 0.
  EXPECT_THAT(run.err, HasSubstr("is in use by another run"));
  EXPECT_EQ(Names(work / "out"), (std::vector<std::string>{"a.pdf", "b.pdf"}));

  // A run killed while it holds the folder holds it no more.
  run = RunBatch(work, {"--route", "converter", "--pdf", "out", "--wait", "mail"}, 0,
                 [&](pid_t pid) { kill(pid, SIGKILL); });
  run = RunBatch(work, {"--route", "converter", "--pdf", "out", "mail"});
  EXPECT_EQ(run.status, 0) << run.err;
}

// Ctrl-C, or the terminal hanging up, in the middle of a run.
TEST_F(BatchE2e, CtrlCInTheMiddleLeavesWholePdfsAndTheReport) {
  const fs::path root = work / "mail";
  fs::create_directories(root);
  WriteMessage(root / "m0000.msg", "first");
  // 1,500 copies of one message make the run long enough to be interrupted part way through.
  const int kCount = 1500;
  for (int i = 1; i < kCount; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "m%04d.msg", i);
    fs::copy_file(root / "m0000.msg", root / name);
  }
  // SIGINT and SIGHUP are both expected to give status 130 and the same message.
  for (const int signal_number : {SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    // A separate output folder per signal keeps the second run's PDFs apart from the first's.
    // r.csv is rewritten by each run.
    const fs::path out = work / ("out" + std::to_string(signal_number));
    const Outcome run =
        RunBatch(work,
                 {"--route", "mail", "--pdf", out.filename().string(), "--report", "r.csv",
                  "--jobs", "2", "mail"},
                 0, [&](pid_t pid) {
                   const auto give_up = std::chrono::steady_clock::now() + 60s;
                   // The first PDF, not the run's lock file, which comes before it.
                   auto has_pdf = [&] {
                     const std::vector<std::string> names = Names(out);
                     return std::any_of(names.begin(), names.end(),
                                        [](const std::string& n) { return n.ends_with(".pdf"); });
                   };
                   while (!has_pdf() && std::chrono::steady_clock::now() < give_up)
                     std::this_thread::sleep_for(1ms);
                   // The signal arrives once at least one PDF exists and, judged by the checks
                   // below, well before the run ends.
                   kill(pid, signal_number);
                 });
    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_THAT(run.err, HasSubstr("stopped by Ctrl-C"));
    const std::vector<std::string> written = Names(out);
    ASSERT_FALSE(written.empty());
    // Fewer PDFs than messages shows the run really stopped part way through.
    ASSERT_LT(written.size(), static_cast<std::size_t>(kCount));
    for (const std::string& name : written) {
      EXPECT_THAT(name, ::testing::EndsWith(".pdf"));
      EXPECT_TRUE(IsWholePdf(out / name)) << name;
    }
    const std::string report = ReadAll(work / "r.csv");
    const auto count = [&](const std::string& what) {
      std::size_t n = 0;
      for (std::size_t at = report.find(what); at != std::string::npos;
           at = report.find(what, at + 1))
        ++n;
      return n;
    };
    // Every PDF in the folder is reported printed and every other message skipped, so together
    // they add up to 1,500.
    EXPECT_EQ(count(",printed,"), written.size());
    EXPECT_EQ(count(",skipped,"), kCount - written.size());
    EXPECT_EQ(Names(root).size(), static_cast<std::size_t>(kCount));  // nothing left beside them
  }
}

// A print server that is down or never answers: one line that says so, before any message,
// never "there is no printer named 'Office'".
TEST_F(BatchE2e, APrintServerThatCannotBeReachedIsSaidToBeSo) {
  const fs::path root = work / "mail";
  fs::create_directories(root);
  WriteMessage(root / "a.msg", "a");
  // One server refuses connections and the other accepts them without ever answering. Each
  // override applies only inside its loop pass.
  linux_platform::cups_test::SilentServer silent;
  const std::string down = linux_platform::cups_test::DownServer();
  struct Case {
    std::string server, error;
  };
  const Case cases[] = {
      {down,
       "quillmere-batch: cannot reach the print server at " + down + ": Connection refused\n"},
      {silent.Name(),
       "quillmere-batch: cannot reach the print server at " + silent.Name() + ": timed out after "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    const linux_platform::cups_test::ServerOverride server(c.server);
    const Outcome run = RunBatch(work, {"--printer", "Office", "--route", "converter", "mail"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.substr(0, c.error.size()), c.error);
    // A single line shows nothing followed about the printer name or about any message.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

// A message that overruns its time (a second per MB here) or its page limit fails alone, and
// the program ends cleanly with status 1, every time: no engine thread outlives it.
TEST_F(BatchE2e, APrintoutThatOverrunsItsTimeOrPagesEndsTheProgramCleanly) {
  // 12,000 divs make a page that, judged by the expected errors, runs past one second and past
  // three pages.
  std::string slow = "<html><body>";
  for (int i = 0; i < 12000; ++i)
    slow += "<div>line " + std::to_string(i) + " of a long listing</div>";
  slow += "</body></html>";
  testing::MessageBuilder message;
  message.SetSubject("slow").SetBody("slow").SetHtml(slow);
  testing::WriteMessageFile(message, (work / "slow.msg").string());
  WriteMessage(work / "good.msg", "good");
  // Ten runs alternate between the time limit and the page limit, so a shutdown that only
  // sometimes hangs or fails is likely to show.
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE(run);
    const bool by_pages = run % 2 == 1;
    const Outcome outcome =
        RunBatch(work, {"--pdf", "out", "--jobs", "1", by_pages ? "--max-pages" : "--page-time",
                        by_pages ? "3" : "1", "slow.msg", "good.msg"});
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_THAT(outcome.err, HasSubstr(by_pages ? "it would print more than 3 pages"
                                                : "took longer than 1 seconds"));
    // The good message still prints. The folder is removed so the next run starts empty.
    EXPECT_EQ(Names(work / "out"), std::vector<std::string>{"good.pdf"});
    fs::remove_all(work / "out");
  }
}

TEST_F(BatchE2e, ACupsQueueGetsOneJobPerMessageInListOrder) {
  // The queue name and the folder where that queue's PDFs appear come from the environment.
  // Without them the test is skipped.
  const char* queue = getenv("QUILLMERE_TEST_QUEUE");
  const char* pdf_dir = getenv("QUILLMERE_TEST_PDF_DIR");
  if (!queue || !pdf_dir) GTEST_SKIP() << "no test print server";
  // The folder is emptied first so only this run's jobs are counted.
  for (const auto& entry : fs::directory_iterator(pdf_dir))
    fs::remove_all(entry.path());
  const fs::path root = work / "mail";
  fs::create_directories(root);
  const std::vector<std::string> names = {"alpha", "bravo", "charlie"};
  for (const std::string& name : names)
    WriteMessage(root / (name + ".msg"), name);

  const Outcome run = RunBatch(work, {"--printer", queue, "--jobs", "2", "mail"});
  EXPECT_EQ(run.status, 0) << run.err;
  // cups-pdf names each file after the job's title and number, and finishes it a moment later.
  std::vector<std::string> pdfs;
  // Polls every 100 ms for up to 30 s until one PDF per message is there.
  for (int i = 0; i < 300 && pdfs.size() < names.size(); ++i) {
    std::this_thread::sleep_for(100ms);
    pdfs.clear();
    for (const auto& entry : fs::recursive_directory_iterator(pdf_dir)) {
      if (entry.path().extension() == ".pdf") pdfs.push_back(entry.path().filename().string());
    }
  }
  // Sorts by the number after the last "job_". For a name ending "job_12.pdf", stoi reads 12 and
  // stops at the dot.
  std::sort(pdfs.begin(), pdfs.end(), [](const std::string& a, const std::string& b) {
    const auto job = [](const std::string& name) {
      return std::stoi(name.substr(name.rfind("job_") + 4));
    };
    return job(a) < job(b);
  });
  ASSERT_EQ(pdfs.size(), names.size());
  // Each PDF, in job order, must start with the name of the message at that place in the list,
  // even with two jobs running at once.
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(pdfs[i].rfind(names[i], 0), 0u) << pdfs[i];
}

TEST_F(BatchE2e, TheCorpusToPdfsOnBothRoutes) {
  const fs::path corpus = fs::path(QUILLMERE_CORPUS_DIR) / "msg";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  for (const char* route : {"converter", "mail"}) {
    SCOPED_TRACE(route);
    const fs::path out = work / route;
    const Outcome run = RunBatch(work, {"--route", route, "--pdf", out.string(), "--report",
                                        std::string(route) + ".json", corpus.string()});
    EXPECT_EQ(run.status, 1) << run.err;  // a few corpus files are damaged or not mail
    const std::vector<ReportRow> rows = JsonRows(ReadAll(work / (std::string(route) + ".json")));
    // The corpus is expected to give 98 report rows, one per file, on either route.
    EXPECT_EQ(rows.size(), 98u);
    std::size_t printed = 0;
    for (const ReportRow& row : rows) {
      if (row.result == "printed") {
        ++printed;
        EXPECT_TRUE(IsWholePdf(row.output)) << row.output;
      } else {
        EXPECT_EQ(row.result, "failed");
        EXPECT_FALSE(row.reason.empty());
      }
    }
    // Exactly one file in the output folder per printed row.
    EXPECT_EQ(Names(out).size(), printed);
    // The mail route must print at least 97 of the 98 and the converter route at least 30.
    EXPECT_GE(printed, std::string(route) == "mail" ? 97u : 30u);
  }
}

// Internet messages print on the mail route like Outlook's: a folder's *.eml files with
// --ext eml; the converter route takes Outlook messages only.
TEST_F(BatchE2e, InternetMessagesPrintOnTheMailRoute) {
  fs::create_directories(work / "in");
  // The subject is an encoded word, and "Café at ten" in the PDF text shows it was decoded.
  std::ofstream(work / "in" / "note.eml", std::ios::binary)
      << "From: Ann Archer <ann@example.org>\r\nTo: Bob <bob@example.org>\r\n"
         "Subject: =?UTF-8?Q?Caf=C3=A9_at_ten?=\r\nDate: Mon, 6 Dec 2021 19:05:09 +0000\r\n"
         "Content-Type: text/html; charset=utf-8\r\n\r\n<p>See you <b>there</b></p>\r\n";
  // Without --route the run takes the mail route, and --ext eml makes it pick up .eml files.
  const Outcome run = RunBatch(work, {"--ext", "eml", "--pdf", "out", "in"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = PdfText(work / "out" / "note.pdf", work);
  EXPECT_THAT(text, HasSubstr("Café at ten"));
  EXPECT_THAT(text, HasSubstr("Ann Archer <ann@example.org>"));
  EXPECT_THAT(text, HasSubstr("See you there"));

  const Outcome converter = RunBatch(
      work, {"--route", "converter", "--pdf", "conv", (work / "in" / "note.eml").string()});
  // The converter route refuses the .eml file, with status 1 and an error naming it.
  EXPECT_EQ(converter.status, 1);
  EXPECT_THAT(converter.err, HasSubstr("note.eml"));
}

// The whole record in one PDF: each message's pages in list order under a bookmark of its
// subject, its files inside byte for byte, and the metadata of the run.
TEST_F(BatchE2e, MergedPdfWithBookmarksMetadataAndEmbeddedAttachments) {
  fs::create_directories(work / "mail");
  WriteMessage(work / "mail" / "1 first.msg", "Quarterly figures");
  // Byte i is (i × 13) mod 256, a pattern that a truncated or shifted copy would not match.
  std::vector<std::uint8_t> sheet(5000);
  for (std::size_t i = 0; i < sheet.size(); ++i)
    sheet[i] = static_cast<std::uint8_t>(i * 13);
  testing::MessageBuilder with_files;
  auto inner = std::make_shared<testing::MessageBuilder>();
  inner->SetSubject("Inner note").SetBody("inside");
  with_files.SetSubject("With files").SetSender("Cy", "cy@example.org").SetBody("see attached");
  with_files.AddAttachment("sheet.bin", sheet).SetMimeType("application/x-sheet");
  with_files.AddEmbeddedMessage("Inner note", inner);
  testing::WriteMessageFile(with_files, (work / "mail" / "2 second.msg").string());
  fs::create_directories(work / "out");

  const Outcome run = RunBatch(
      work, {"--merge", "out/all.pdf", "--attachments", "embed", "--report", "r.json", "mail"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Names(work / "out"), std::vector<std::string>{"all.pdf"});
  // Every row names the merged file as its output.
  for (const ReportRow& row : JsonRows(ReadAll(work / "r.json")))
    EXPECT_EQ(row.output, (work / "out" / "all.pdf").string());

  const std::string bytes = ReadAll(work / "out" / "all.pdf");
  QPDF pdf;
  pdf.processMemoryFile("merged", bytes.data(), bytes.size());
  std::vector<std::string> titles;
  for (QPDFOutlineObjectHelper& item : QPDFOutlineDocumentHelper(pdf).getTopLevelOutlines())
    titles.push_back(item.getTitle());
  EXPECT_EQ(titles, (std::vector<std::string>{"Quarterly figures", "With files"}));
  // The title comes from the merged file's name without its extension, and the creator names the
  // program.
  EXPECT_EQ(pdf.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "all");
  EXPECT_THAT(pdf.getTrailer().getKey("/Info").getKey("/Creator").getUTF8Value(),
              HasSubstr("Quillmere "));
  // Two embedded files: sheet.bin and the attached message.
  EXPECT_EQ(QPDFEmbeddedFileDocumentHelper(pdf).getEmbeddedFiles().size(), 2u);

  // The message's own PDF: its metadata, and its files byte for byte.
  const Outcome separate = RunBatch(work, {"--pdf", "sep", "--attachments", "embed", "mail"});
  ASSERT_EQ(separate.status, 0) << separate.err;
  // The separate PDF takes its name from the message file, "2 second.msg".
  const std::string one = ReadAll(work / "sep" / "2 second.pdf");
  QPDF single;
  single.processMemoryFile("single", one.data(), one.size());
  EXPECT_EQ(single.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "With files");
  EXPECT_EQ(single.getTrailer().getKey("/Info").getKey("/Author").getUTF8Value(),
            "Cy <cy@example.org>");
  EXPECT_EQ(single.getTrailer().getKey("/Info").getKey("/Subject").getUTF8Value(), "e-mail");
  std::vector<std::string> names;
  for (const auto& [key, spec] : QPDFEmbeddedFileDocumentHelper(single).getEmbeddedFiles()) {
    names.push_back(spec->getFilename());
    if (spec->getFilename() == "sheet.bin") {
      const auto data = spec->getEmbeddedFileStream().getStreamData();
      EXPECT_EQ(std::vector<std::uint8_t>(data->getBuffer(), data->getBuffer() + data->getSize()),
                sheet);
    }
  }
  // The attached message is embedded under its display name with ".msg" added, after the sheet.
  EXPECT_EQ(names, (std::vector<std::string>{"sheet.bin", "Inner note.msg"}));
}

// ---- Shards of one job: killed, started again, run twice at once.

// A folder of `count` messages with clashing names: "n0001.msg" in two subfolders each.
fs::path MakeJob(const fs::path& work, int count) {
  // For i from 1, message i is named n(i/2) and goes to "a" when i is even and "b" when it is odd.
  // So i = 1 is b/n0000, i = 2 is a/n0001 and i = 3 is b/n0001. With 600, each folder holds n0000
  // to n0299.
  const fs::path root = work / "job";
  for (const char* sub : {"a", "b"})
    fs::create_directories(root / sub);
  WriteMessage(root / "a" / "n0000.msg", "first");
  for (int i = 1; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "n%04d.msg", i / 2);
    fs::copy_file(root / "a" / "n0000.msg", root / (i % 2 == 0 ? "a" : "b") / name,
                  fs::copy_options::skip_existing);
  }
  return root;
}

std::string ThisHost() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

TEST_F(BatchE2e, AKilledTaskStartedAgainFinishesTheJobAsOneRunWouldHave) {
  const fs::path job = MakeJob(work, 600);
  // The reference run: the names one whole run writes, compared with the shards' combined output
  // below.
  const Outcome whole = RunBatch(work, {"-q", "--route", "converter", "--pdf", "whole", "job"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_EQ(Names(work / "whole").size(), 600u);

  // Shard 1 of 2 skips PDFs already there. "%i" puts the shard's number in the report name, giving
  // r-1.json.
  const std::vector<std::string> task{
      "-q",    "--route", "converter",       "--jobs",   "1",         "--shard", "1/2",
      "--pdf", "out",     "--skip-existing", "--report", "r-%i.json", "job"};
  const Outcome killed = RunBatch(work, task, 0, [&](pid_t pid) {
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    // Waits until 20 entries exist, the lock file included, then kills the task without warning.
    while (Names(work / "out").size() < 20 && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(1ms);
    kill(pid, SIGKILL);
  });
  ASSERT_EQ(killed.status, 128 + SIGKILL);
  // The PDFs written before the kill; the folder's lock and a half-written file are not.
  const std::vector<std::string> left = Names(work / "out");
  // Names starting with '.' are the lock file and temporary files, so only finished PDFs are
  // counted.
  const auto before = static_cast<std::size_t>(std::count_if(
      left.begin(), left.end(), [](const std::string& name) { return name[0] != '.'; }));
  // A count of 300 or more would mean the shard's whole share was done before the kill.
  ASSERT_LT(before, 300u) << "the task ended before it was killed";
  // What a kill between writing and renaming leaves: a temporary file of a process that is gone.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  std::ofstream(work / "out" /
                (".quillmere-pdf-" + std::to_string(gone) + "@" + ThisHost() + "-Ab12Cd"))
      << "%PDF-1.4 half";

  // The same task again. It must skip what it wrote before, finish the shard and remove the dead
  // process's temporary file.
  const Outcome again = RunBatch(work, task);
  EXPECT_EQ(again.status, 0) << again.err;
  // The other shard, run without --skip-existing, prints its half into the same folder.
  const Outcome other = RunBatch(work, {"-q", "--route", "converter", "--shard", "0/2", "--pdf",
                                        "out", "--report", "r-%i.json", "job"});
  EXPECT_EQ(other.status, 0) << other.err;
  // The same names as one whole run: nothing twice, no " (2)" of a retry, nothing hidden left.
  EXPECT_EQ(Names(work / "out"), Names(work / "whole"));
  for (const std::string& name : Names(work / "out"))
    ASSERT_TRUE(IsWholePdf(work / "out" / name)) << name;

  std::size_t done_before = 0;
  for (const ReportRow& row : JsonRows(ReadAll(work / "r-1.json")))
    done_before += row.reason == "its PDF is there already";
  EXPECT_EQ(done_before, before);
  const Outcome merged = RunBatch(work, {"--merge-reports", "all.csv", "r-0.json", "r-1.json"});
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_THAT(merged.err, HasSubstr("600 messages in 2 shards: " + std::to_string(600 - before) +
                                    " printed, 0 failed, " + std::to_string(before) + " skipped (" +
                                    std::to_string(before) + " done before)"));
}

TEST_F(BatchE2e, TwoTasksOfTheSameShardAtOnceLoseAndSpoilNothing) {
  // 400 messages, 200 of each name in each subfolder.
  MakeJob(work, 400);
  const Outcome whole = RunBatch(work, {"-q", "--route", "converter", "--pdf", "whole", "job"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::vector<std::string> task{"-q",  "--route", "converter", "--shard",
                                      "0/1", "--pdf",   "out",       "job"};
  fs::create_directories(work / "second");
  Outcome second;
  // The twin runs in its own working folder so the two runs' stdout and stderr files do not
  // overwrite each other. It is given absolute paths for the same job and output folder.
  std::thread twin([&] {
    second = RunBatch(work / "second", {"-q", "--route", "converter", "--shard", "0/1", "--pdf",
                                        (work / "out").string(), (work / "job").string()});
  });
  // Both runs cover the whole job as shard 0 of 1. They must both succeed and together leave
  // exactly one whole run's PDFs.
  const Outcome first = RunBatch(work, task);
  twin.join();
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(Names(work / "out"), Names(work / "whole"));
  for (const std::string& name : Names(work / "out"))
    ASSERT_TRUE(IsWholePdf(work / "out" / name)) << name;
}

TEST_F(BatchE2e, TemporaryFilesOfDeadRunsAreRemovedAndLiveOnesKept) {
  WriteMessage(work / "m.msg", "one");
  const fs::path out = work / "out";
  fs::create_directories(out);
  // A child that exits at once supplies the id of a process that surely no longer exists.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string host = ThisHost();
  struct Case {
    std::string name;
    bool old;
    bool stays;
  };
  // The expected outcomes by case. A temporary file of a dead process on this host goes at any
  // age. A live process's file, another host's file and a file with no owner stay while new and go
  // once two hours old. Other names stay whatever their age.
  const Case cases[] = {
      {".quillmere-pdf-" + std::to_string(gone) + "@" + host + "-aaaaaa", false, false},
      {".quillmere-pdf-" + std::to_string(getpid()) + "@" + host + "-bbbbbb", false, true},
      {".quillmere-pdf-" + std::to_string(getpid()) + "@" + host + "-cccccc", true, false},
      {".quillmere-pdf-1@another-node-dddddd", false, true},
      {".quillmere-pdf-1@another-node-eeeeee", true, false},
      {".quillmere-pdf-ffffff", false, true},  // an older name without its owner
      {".quillmere-pdf-gggggg", true, false},
      {".msg2rtf-hhhhhh", true, true},  // not ours to judge
      {"notes.txt", true, true},
  };
  for (const Case& c : cases) {
    std::ofstream(out / c.name) << "half";
    if (c.old) {
      // Two hours in the past makes these files count as old for the cases marked so.
      const auto then = fs::file_time_type::clock::now() - 2h;
      fs::last_write_time(out / c.name, then);
    }
  }
  const Outcome run = RunBatch(work, {"-q", "--route", "converter", "--pdf", "out", "m.msg"});
  EXPECT_EQ(run.status, 0) << run.err;
  for (const Case& c : cases)
    EXPECT_EQ(fs::exists(out / c.name), c.stays) << c.name;
  EXPECT_TRUE(fs::exists(out / "m.pdf"));
}

// The descendants of a process that run the web engine.
std::vector<pid_t> EngineProcesses(pid_t pid) {
  std::vector<pid_t> found;
  std::vector<pid_t> queue{pid};
  while (!queue.empty()) {
    const pid_t next = queue.back();
    queue.pop_back();
    const fs::path tasks = "/proc/" + std::to_string(next) + "/task";
    std::error_code error;
    for (const fs::directory_entry& task : fs::directory_iterator(tasks, error)) {
      std::istringstream children(ReadAll(task.path() / "children"));
      // The children file lists child ids separated by blanks, read until the stream runs out.
      for (pid_t child = 0; children >> child;) {
        if (ReadAll("/proc/" + std::to_string(child) + "/cmdline").find("QtWebEngineProcess") !=
            std::string::npos)
          found.push_back(child);
        queue.push_back(child);
      }
    }
  }
  return found;
}

TEST_F(BatchE2e, NoEngineProcessOutlivesTheProgram) {
  for (int i = 0; i < 6; ++i)
    WriteMessage(work / ("m" + std::to_string(i) + ".msg"), "message " + std::to_string(i));
  // Every engine process seen while the program runs (it is reaped by the test's own wait).
  std::set<pid_t> engine;
  const Outcome run = RunBatch(work, {"-q", "--pdf", "out", "."}, 0, [&](pid_t pid) {
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    // Keeps sampling until the child is a zombie or gone, or 60 s pass. The child stays a zombie
    // until RunBatch's waitpid, which comes only after this callback returns.
    while (std::chrono::steady_clock::now() < give_up &&
           ReadAll("/proc/" + std::to_string(pid) + "/stat").find(") Z") == std::string::npos &&
           fs::exists("/proc/" + std::to_string(pid))) {
      for (const pid_t found : EngineProcesses(pid))
        engine.insert(found);
      std::this_thread::sleep_for(2ms);
    }
  });
  EXPECT_EQ(run.status, 0) << run.err;
  // Seeing no engine process at all would leave the check below with nothing to test.
  ASSERT_FALSE(engine.empty());
  for (const pid_t pid : engine) {
    const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    // The state letter follows ") " in stat. A zombie, or a process whose stat can no longer be
    // read, counts as not alive.
    const bool alive = close != std::string::npos && stat.compare(close + 2, 1, "Z") != 0;
    EXPECT_FALSE(alive) << "engine process " << pid << " outlived quillmere-batch";
  }
}

// A PDF of `pages` empty pages, made with qpdf.
std::vector<std::uint8_t> SmallPdf(int pages) {
  // Each page is 595 × 842 points, the A4 size, with an empty content stream. addPage(…, false)
  // appends it at the end.
  QPDF pdf;
  pdf.emptyPDF();
  QPDFPageDocumentHelper helper(pdf);
  for (int i = 0; i < pages; ++i) {
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox",
                    QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 595, 842)));
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, ""));
    helper.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  }
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.write();
  const Buffer* buffer = writer.getBuffer();
  std::vector<std::uint8_t> bytes(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
  // The buffer from getBuffer belongs to the caller, so it is deleted once copied.
  delete buffer;
  return bytes;
}

// A PNG of one grey pixel.
const std::vector<std::uint8_t> kPng = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00,
    0x00, 0x3A, 0x7E, 0x9B, 0x55, 0x00, 0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9C, 0x63, 0x68, 0x00, 0x00, 0x00, 0x82, 0x00, 0x81, 0x77, 0xCD, 0x72, 0xB6, 0x00,
    0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

int PdfPages(const fs::path& path) {
  QPDF pdf;
  pdf.processFile(path.c_str());
  return static_cast<int>(QPDFPageDocumentHelper(pdf).getAllPages().size());
}

TEST_F(BatchE2e, AttachmentsPrintAfterTheirMessageEachKindItsWay) {
  fs::create_directories(work / "mail");
  // A message in the Cyrillic code page, with an attachment of every kind.
  testing::MessageBuilder message;
  message.SetSubject("Everything attached").SetSender("Dee", "dee@example.org").SetBody("see");
  // Code page 1251 is what the bytes of note.txt are read in, which turns them into the Cyrillic
  // words checked below.
  message.SetCodePage(1251);
  message.AddAttachment("report.pdf", SmallPdf(2)).SetMimeType("application/pdf");
  message.AddAttachment("dot.png", kPng).SetMimeType("image/png");
  message.AddAttachment("scan.tif", testing::MultiPageTiff(3)).SetMimeType("image/tiff");
  const std::string cyrillic = "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0";  // in Windows-1251
  message.AddAttachment("note.txt", std::vector<std::uint8_t>(cyrillic.begin(), cyrillic.end()));
  auto inner = std::make_shared<testing::MessageBuilder>();
  inner->SetSubject("Inner note").SetSender("Eve", "eve@example.org").SetBody("inside");
  const std::string inner_text = "inner attachment text";
  inner->AddAttachment("inner.txt",
                       std::vector<std::uint8_t>(inner_text.begin(), inner_text.end()));
  message.AddEmbeddedMessage("Inner note", inner);
  const std::string page =
      "<p>Hello from HTML</p><script>document.write('script ran')</script>"
      "<img src=\"http://127.0.0.1:9/fetched.png\" alt=\"\">";
  message.AddAttachment("page.html", std::vector<std::uint8_t>(page.begin(), page.end()))
      .SetMimeType("text/html");
  // 3,000 bytes is 3000 / 1024 ≈ 2.9 KB, the size the notice shows.
  message.AddAttachment("tool.bin", std::vector<std::uint8_t>(3000, 0x90))
      .SetMimeType("application/x-thing");
  // A picture bomb: a PNG header claiming 20000 x 20000 pixels, and no picture.
  message.AddAttachment("bomb.png", testing::PngHeaderOnly(20000, 20000)).SetMimeType("image/png");
  // Shown inside the body: not printed again.
  message.SetHtml("<p>see <img src=\"cid:logo@x\"></p>");
  // The content ID matches the cid: reference in the HTML, so the logo shows in the body and is
  // neither printed again nor bookmarked. It is still embedded.
  message.AddAttachment("logo.png", kPng).SetMimeType("image/png").SetContentId("logo@x");
  testing::WriteMessageFile(message, (work / "mail" / "all kinds.msg").string());
  WriteMessage(work / "mail" / "plain.msg", "Plain message");

  const Outcome run = RunBatch(
      work, {"--pdf", "out", "--attachments", "print", "--report", "r.csv", "mail/all kinds.msg"});
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path pdf = work / "out" / "all kinds.pdf";
  // The memo, 2 PDF pages, the PNG, 3 TIFF pages, the text, the inner memo and its text,
  // the HTML page, and a notice each for the unknown type and the bomb.
  EXPECT_EQ(PdfPages(pdf), 13);
  // The text as words: lines joined, the "fi" ligature spelt out.
  std::string text = std::regex_replace(PdfText(pdf, work), std::regex("\\s+"), " ");
  text = std::regex_replace(text, std::regex("\xEF\xAC\x81"), "fi");
  EXPECT_THAT(text, HasSubstr("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"));  // Привет
  EXPECT_THAT(text, HasSubstr("Inner note"));
  EXPECT_THAT(text, HasSubstr("inner attachment text"));
  EXPECT_THAT(text, HasSubstr("Hello from HTML"));
  EXPECT_EQ(text.find("script ran"), std::string::npos);
  EXPECT_THAT(text, HasSubstr("Attachment not printed: tool.bin (application/x-thing, 2.9 KB): "
                              "this type of file cannot be printed"));
  EXPECT_THAT(text, HasSubstr("Attachment not printed: bomb.png (image/png, 57 bytes): the "
                              "picture is too large (20000 x 20000 pixels)"));
  EXPECT_EQ(text.find("logo.png"), std::string::npos);
  // Eight attachments are listed once the logo is left out, and all but tool.bin and bomb.png
  // print, giving 6 of 8.
  EXPECT_THAT(ReadAll(work / "r.csv"), HasSubstr(",printed 6 of 8\r\n"));

  // Merged: each attachment bookmarked under its message, the inner one's under it.
  const Outcome merged = RunBatch(
      work, {"--merge", "all.pdf", "--attachments", "all", "mail/plain.msg", "mail/all kinds.msg"});
  ASSERT_EQ(merged.status, 0) << merged.err;
  // plain.msg comes first because it is first on the command line. Attachments sit one level under
  // their message, and inner.txt sits under the inner message.
  EXPECT_EQ(OutlineTitles(work / "all.pdf"),
            (std::vector<std::string>{"Plain message", "Everything attached", "  report.pdf",
                                      "  dot.png", "  scan.tif", "  note.txt", "  Inner note",
                                      "    inner.txt", "  page.html", "  tool.bin", "  bomb.png"}));
  // Embedded too, the picture shown in the body among them.
  const std::string bytes = ReadAll(work / "all.pdf");
  QPDF all;
  all.processMemoryFile("merged", bytes.data(), bytes.size());
  // Nine embedded files: the eight top-level attachments plus the logo shown in the body.
  EXPECT_EQ(QPDFEmbeddedFileDocumentHelper(all).getEmbeddedFiles().size(), 9u);
}

TEST_F(BatchE2e, OfficeAttachmentsPrintThroughLibreOfficeWhereItIsInstalled) {
  const char* path = std::getenv("PATH");
  // Looks for the office converter on PATH, and the test is skipped when none is found.
  if (linux_platform::FindOfficeConverter(path ? path : "").empty())
    GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  fs::create_directories(work / "mail");
  testing::MessageBuilder message;
  message.SetSubject("Minutes").SetSender("Dee", "dee@example.org").SetBody("see the minutes");
  const std::string rtf = "{\\rtf1\\ansi Minutes of the meeting\\par}";
  message.AddAttachment("minutes.rtf", std::vector<std::uint8_t>(rtf.begin(), rtf.end()))
      .SetMimeType("application/rtf");
  testing::WriteMessageFile(message, (work / "mail" / "minutes.msg").string());

  const Outcome run = RunBatch(
      work, {"--pdf", "out", "--attachments", "print", "--report", "r.csv", "mail/minutes.msg"});
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path pdf = work / "out" / "minutes.pdf";
  // The sheet after the memo holds the converted document.
  EXPECT_EQ(PdfPages(pdf), 2);  // the memo, then the document on a sheet of its own
  EXPECT_THAT(PdfText(pdf, work), HasSubstr("Minutes of the meeting"));
  EXPECT_THAT(ReadAll(work / "r.csv"), HasSubstr(",printed 1 of 1\r\n"));
}

TEST_F(BatchE2e, AttachedMessagesPrintEightDeepThenANotice) {
  fs::create_directories(work / "mail");
  // Ten messages, each attached to the one before it.
  auto innermost = std::make_shared<testing::MessageBuilder>();
  innermost->SetSubject("Level 10").SetBody("deepest");
  std::shared_ptr<testing::MessageBuilder> inner = innermost;
  for (int level = 9; level >= 2; --level) {
    auto outer = std::make_shared<testing::MessageBuilder>();
    outer->SetSubject("Level " + std::to_string(level)).SetBody("level");
    outer->AddEmbeddedMessage("Level " + std::to_string(level + 1), inner);
    inner = outer;
  }
  testing::MessageBuilder top;
  top.SetSubject("Level 1").SetBody("top");
  top.AddEmbeddedMessage("Level 2", inner);
  testing::WriteMessageFile(top, (work / "mail" / "nested.msg").string());

  const Outcome run = RunBatch(work, {"--pdf", "out", "--attachments", "print", "mail/nested.msg"});
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path pdf = work / "out" / "nested.pdf";
  // Levels 1 to 9 as memo pages; level 10 would be the ninth attached message down.
  EXPECT_EQ(PdfPages(pdf), 10);
  const std::string text = std::regex_replace(PdfText(pdf, work), std::regex("\\s+"), " ");
  EXPECT_THAT(text, HasSubstr("Level 9"));
  EXPECT_THAT(text, HasSubstr("Attachment not printed: Level 10 (message, 0 bytes): it is "
                              "nested more than 8 messages deep"));
}

TEST_F(BatchE2e, AnAttachedInternetMessagePrintsWithItsOwnAttachments) {
  fs::create_directories(work / "mail");
  // A multipart message holding a text body, a base64 text attachment and a whole attached message
  // of its own.
  const std::string eml =
      "From: Fay <fay@example.org>\r\nTo: Gus <gus@example.org>\r\nSubject: Forwarded "
      "minutes\r\nDate: Mon, 6 Dec 2021 19:05:09 +0000\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
      "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nMinutes attached.\r\n"
      "--b1\r\nContent-Type: text/plain; name=\"minutes.txt\"\r\n"
      "Content-Disposition: attachment; filename=\"minutes.txt\"\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n"
      "VGhlIG1pbnV0ZXMgb2YgdGhlIG1lZXRpbmcu\r\n"  // "The minutes of the meeting."
      "--b1\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment\r\n\r\n"
      "From: Hal <hal@example.org>\r\nSubject: Original agenda\r\n"
      "Date: Sun, 5 Dec 2021 10:00:00 +0000\r\nContent-Type: text/plain\r\n\r\n"
      "Agenda text.\r\n"
      "--b1--\r\n";
  testing::MessageBuilder message;
  message.SetSubject("Carrier").SetSender("Ivy", "ivy@example.org").SetBody("see the mail");
  message.AddAttachment("forwarded.eml", std::vector<std::uint8_t>(eml.begin(), eml.end()))
      .SetMimeType("message/rfc822");
  testing::WriteMessageFile(message, (work / "mail" / "carrier.msg").string());

  const Outcome run = RunBatch(work, {"--merge", "all.pdf", "--attachments", "print", "--report",
                                      "r.csv", "mail/carrier.msg"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text =
      std::regex_replace(PdfText(work / "all.pdf", work), std::regex("\\s+"), " ");
  EXPECT_THAT(text, HasSubstr("Forwarded minutes"));
  EXPECT_THAT(text, HasSubstr("The minutes of the meeting."));
  EXPECT_THAT(text, HasSubstr("Agenda text."));
  // The forwarded message's own attachment is listed under it. Its attached message, which has no
  // file name, is listed by its subject with ".eml" added.
  EXPECT_EQ(OutlineTitles(work / "all.pdf"),
            (std::vector<std::string>{"Carrier", "  forwarded.eml", "    minutes.txt",
                                      "    Original agenda.eml"}));
  EXPECT_THAT(ReadAll(work / "r.csv"), HasSubstr(",printed 1 of 1\r\n"));
}

}  // namespace
}  // namespace qm
