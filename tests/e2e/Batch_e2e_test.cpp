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
#include <sstream>
#include <thread>

#include "msgwriter/MessageWriter.h"
#include "testing/MessageFile.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs quillmere-batch from `folder` with the arguments, no shell in between. `limit_bytes`
// caps the size of every file it writes; `while_running` is called with its process id.
Outcome RunBatch(const fs::path& folder, const std::vector<std::string>& arguments,
                 long limit_bytes = 0, const std::function<void(pid_t)>& while_running = {}) {
  const fs::path out = folder / "stdout.txt";
  const fs::path err = folder / "stderr.txt";
  std::vector<std::string> argv_text{QUILLMERE_BATCH_PATH};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : argv_text)
    argv.push_back(text.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    if (limit_bytes > 0) {
      const rlimit limit{static_cast<rlim_t>(limit_bytes), static_cast<rlim_t>(limit_bytes)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (while_running) while_running(pid);
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome outcome;
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.out = ReadAll(out);
  outcome.err = ReadAll(err);
  return outcome;
}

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

bool IsWholePdf(const fs::path& path) {
  const std::string pdf = ReadAll(path);
  return pdf.rfind("%PDF-", 0) == 0 &&
         pdf.find("%%EOF", pdf.size() - std::min<std::size_t>(pdf.size(), 32)) != std::string::npos;
}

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

// The report's rows as (path, result, output, reason) from the JSON the program writes.
struct ReportRow {
  std::string path, result, output, reason;
};
std::vector<ReportRow> JsonRows(const std::string& json) {
  static const std::regex row(
      R"re(\{"path": "((?:[^"\\]|\\.)*)", "result": "(\w+)", "output": "((?:[^"\\]|\\.)*)", "reason": "((?:[^"\\]|\\.)*)")re");
  std::vector<ReportRow> rows;
  for (std::sregex_iterator it(json.begin(), json.end(), row), end; it != end; ++it)
    rows.push_back({(*it)[1], (*it)[2], (*it)[3], (*it)[4]});
  return rows;
}

struct BatchE2e : ::testing::Test {
  fs::path work;
  void SetUp() override {
    char pattern[] = "/tmp/quillmere-batch-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    work = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(work, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(work, ignored);
  }
};

TEST_F(BatchE2e, BadInputAmongGoodMessagesInATreeWithALinkLoop) {
  const fs::path root = work / "mail";
  fs::create_directories(root / "sub" / "deeper");
  const std::string hostile = "it's \"quoted\" $(touch pwned) ; rm -rf x `y` & z";
  WriteMessage(root / "good 1.msg", "good 1");
  WriteMessage(root / (hostile + ".msg"), "hostile");
  WriteMessage(root / "line\nbreak.msg", "line break");
  WriteMessage(root / "~lock.msg", "left out");
  std::ofstream(root / "broken.msg") << "this is not a compound file";
  WriteMessage(root / "sub" / "good 2.msg", "good 2");
  WriteMessage(root / "sub" / "deeper" / "good 3.msg", "good 3");
  fs::create_directory_symlink("../..", root / "sub" / "deeper" / "loop");

  const Outcome run = RunBatch(work, {"--route", "converter", "--pdf", "out", "--report",
                                      "report.json", "--jobs", "2", "mail"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err,
            "quillmere-batch: mail/broken.msg: not a message file (The provided stream is "
            "not a valid IStorage)\n");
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
  EXPECT_EQ(listed,
            (std::vector<std::string>{
                "mail/broken.msg failed", "mail/good 1.msg printed",
                "mail/" + std::regex_replace(hostile, std::regex("\""), "\\\"") + ".msg printed",
                "mail/line\\nbreak.msg printed", "mail/sub/good 2.msg printed",
                "mail/sub/deeper/good 3.msg printed"}));
  EXPECT_THAT(run.out, HasSubstr("6 messages: 5 printed, 1 failed"));
}

TEST_F(BatchE2e, AnOutputFolderThatCannotBeWrittenOrFillsUpFailsEachMessage) {
  const fs::path root = work / "mail";
  fs::create_directories(root);
  WriteMessage(root / "a.msg", "a");
  WriteMessage(root / "b.msg", "b");
  std::ofstream(work / "plain-file") << "not a folder";

  // A folder that cannot exist: each message says why, and the report is still written.
  Outcome run = RunBatch(
      work, {"--route", "converter", "--pdf", "plain-file/out", "--report", "r.json", "mail"});
  EXPECT_EQ(run.status, 1);
  std::vector<ReportRow> rows = JsonRows(ReadAll(work / "r.json"));
  ASSERT_EQ(rows.size(), 2u);
  for (const ReportRow& row : rows) {
    EXPECT_EQ(row.result, "failed");
    EXPECT_THAT(row.reason, HasSubstr("Path/File access error"));
    EXPECT_THAT(row.reason, HasSubstr("plain-file/out"));
  }
  EXPECT_THAT(run.err, HasSubstr("mail/a.msg: Path/File access error"));

  // A disk that fills up, as a limit on the size of every file written: nothing half-written
  // and no temporary file stays behind.
  fs::create_directories(work / "full");
  run =
      RunBatch(work, {"--route", "converter", "--pdf", "full", "--report", "r.csv", "mail"}, 2048);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_THAT(run.err, HasSubstr("mail/b.msg: Path/File access error"));
  EXPECT_THAT(run.err, HasSubstr("File too large"));
  EXPECT_TRUE(Names(work / "full").empty());
  EXPECT_THAT(ReadAll(work / "r.csv"), HasSubstr("mail/a.msg,failed,,"));
}

// Ctrl-C, or the terminal hanging up, in the middle of a run.
TEST_F(BatchE2e, CtrlCInTheMiddleLeavesWholePdfsAndTheReport) {
  const fs::path root = work / "mail";
  fs::create_directories(root);
  WriteMessage(root / "m0000.msg", "first");
  const int kCount = 1500;
  for (int i = 1; i < kCount; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "m%04d.msg", i);
    fs::copy_file(root / "m0000.msg", root / name);
  }
  for (const int signal_number : {SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    const fs::path out = work / ("out" + std::to_string(signal_number));
    const Outcome run =
        RunBatch(work,
                 {"--route", "mail", "--pdf", out.filename().string(), "--report", "r.csv",
                  "--jobs", "2", "mail"},
                 0, [&](pid_t pid) {
                   const auto give_up = std::chrono::steady_clock::now() + 60s;
                   while (Names(out).empty() && std::chrono::steady_clock::now() < give_up)
                     std::this_thread::sleep_for(1ms);
                   kill(pid, signal_number);
                 });
    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_THAT(run.err, HasSubstr("stopped by Ctrl-C"));
    const std::vector<std::string> written = Names(out);
    ASSERT_FALSE(written.empty());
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
    EXPECT_EQ(count(",printed,"), written.size());
    EXPECT_EQ(count(",skipped,"), kCount - written.size());
    EXPECT_EQ(Names(root).size(), static_cast<std::size_t>(kCount));  // nothing left beside them
  }
}

TEST_F(BatchE2e, ACupsQueueGetsOneJobPerMessageInListOrder) {
  const char* queue = getenv("QUILLMERE_TEST_QUEUE");
  const char* pdf_dir = getenv("QUILLMERE_TEST_PDF_DIR");
  if (!queue || !pdf_dir) GTEST_SKIP() << "no test print server";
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
  for (int i = 0; i < 300 && pdfs.size() < names.size(); ++i) {
    std::this_thread::sleep_for(100ms);
    pdfs.clear();
    for (const auto& entry : fs::recursive_directory_iterator(pdf_dir)) {
      if (entry.path().extension() == ".pdf") pdfs.push_back(entry.path().filename().string());
    }
  }
  std::sort(pdfs.begin(), pdfs.end(), [](const std::string& a, const std::string& b) {
    const auto job = [](const std::string& name) {
      return std::stoi(name.substr(name.rfind("job_") + 4));
    };
    return job(a) < job(b);
  });
  ASSERT_EQ(pdfs.size(), names.size());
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
    EXPECT_EQ(Names(out).size(), printed);
    EXPECT_GE(printed, std::string(route) == "mail" ? 97u : 30u);
  }
}

}  // namespace
}  // namespace qm
