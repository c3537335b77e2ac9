// Start Printing on the Outlook route with the real mail engine: memos printed through the print
// layer to the built-in PDF writer (one PDF per file, or one JoinedMSG.pdf) and to a private
// CUPS queue. Only the window, the clock and the settings are test doubles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "adapters/linux/CupsPrinters.h"
#include "adapters/linux/FileRegistry.h"
#include "adapters/linux/LinuxFileSystem.h"
#include "adapters/qt/MailEngineAdapter.h"
#include "app/Form1.h"
#include "engine/Detection.h"
#include "forms/AppState.h"
#include "msgwriter/MessageWriter.h"
#include "platform/PdfWriterPrinter.h"
#include "testing/FakePlatform.h"
#include "testing/FakeWindowPresenter.h"
#include "windows/Form2.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Messages without transport headers, of three body kinds: HTML, RTF and plain text.
const char* const kCorpusFiles[] = {
    "msg/msgreader-net/EmailWithAttachments.msg",
    "msg/poi/quick.msg",
    "msg/email-outlook-message-perl/plain_uc_wc_unsent.msg",
};
// A phrase of each body, in list order.
const char* const kBodyPhrases[] = {
    "Hello Neverland text", "The quick brown fox jumps over the lazy dog", "This is a test"};

std::string PdfText(const fs::path& pdf) {
  QProcess process;
  process.start("pdftotext", {QString::fromStdString(pdf.string()), "-"});
  if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
  // Line wrapping in the printout must not split a phrase.
  std::string text;
  for (char c : process.readAllStandardOutput().toStdString()) {
    const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
    if (space && (text.empty() || text.back() == ' ')) continue;
    text += space ? ' ' : c;
  }
  return text;
}

std::set<fs::path> PdfsIn(const fs::path& folder) {
  std::set<fs::path> pdfs;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().extension() == ".pdf") pdfs.insert(entry.path());
  return pdfs;
}

// Points HOME at a folder of the test's own while it lives: making a CUPS queue the default
// printer writes the user's lpoptions, which must not be the real user's.
class ScopedHome {
 public:
  explicit ScopedHome(const fs::path& home) {
    if (const char* old = std::getenv("HOME")) old_ = old;
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
  }
  ~ScopedHome() {
    if (old_)
      setenv("HOME", old_->c_str(), 1);
    else
      unsetenv("HOME");
  }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

 private:
  std::optional<std::string> old_;
};

class OutlookRouteE2eTest : public ::testing::Test {
 protected:
  OutlookRouteE2eTest() {
    form_presenter_.on_show_modal = [this](Window& form2) {
      fake::FakeWindowPresenter::TextBoxOf(form2, "txtBackupPath")
          .SetText(pdf_folder_.string() + "/");
    };
    for (const auto& name : printers_.InstalledPrinters())
      form_.Combo1.AddItem(name);
    form_.Option3.SetValue(true);
    form_.Option1.SetValue(true);
  }
  // QUILLMERE_E2E_KEEP=1 keeps the printouts to look at.
  ~OutlookRouteE2eTest() override {
    if (std::getenv("QUILLMERE_E2E_KEEP") != nullptr) {
      std::printf("printouts kept in %s\n", pdf_folder_.c_str());
      return;
    }
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  static fs::path MakeRoot() {
    std::string pattern = (fs::temp_directory_path() / "quillmere-outlook-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    fs::create_directories(fs::path(pattern) / "PDF");
    return pattern;
  }

  void AddCorpusFiles() {
    const fs::path corpus = QUILLMERE_CORPUS_DIR;
    for (const char* file : kCorpusFiles)
      form_.ListView1.Add((corpus / file).string());
  }
  bool HaveCorpus() const { return fs::exists(fs::path(QUILLMERE_CORPUS_DIR) / kCorpusFiles[0]); }

  std::vector<std::string> Reports() const {
    std::vector<std::string> reports;
    for (const auto& m : fake_.ui.messages)
      if (m.caption == "Application Error") reports.push_back(m.text);
    return reports;
  }

  fs::path root_ = MakeRoot();
  fs::path pdf_folder_ = root_ / "PDF";
  ScopedHome home_{root_ / "home"};
  fake::FakePlatform fake_;
  linux_platform::FileRegistry registry_{(root_ / "registry.ini").string(), root_.string()};
  linux_platform::CupsPrinters printers_{registry_};
  linux_platform::LinuxFileSystem files_{root_.string()};
  std::unique_ptr<Automation> engine_ = qt::CreateMailEngine(printers_, registry_);
  Platform platform_{fake_.ui,        fake_.clock, fake_.settings, registry_, printers_,
                     fake_.processes, fake_.shell, *engine_,       files_,    fake_.skin};
  AppState state_;
  fake::FakeWindowPresenter form_presenter_{fake_.log};
  Form1 form_{platform_, state_, form_presenter_};
};

TEST_F(OutlookRouteE2eTest, TheEngineCountsAsAnInstalledMailApplication) {
  EXPECT_TRUE(IsOutlookInstalled(*engine_, fake_.ui, "Quillmere"));
  EXPECT_TRUE(fake_.ui.messages.empty());
}

TEST_F(OutlookRouteE2eTest, SeparateModeWritesOnePdfPerFileNamedAfterIt) {
  if (!HaveCorpus()) GTEST_SKIP() << "corpus not found at " << QUILLMERE_CORPUS_DIR;
  AddCorpusFiles();
  form_.Combo1.SetText(kPdfWriterPrinterName);
  form_.PushButton2_Click();

  EXPECT_THAT(Reports(), ::testing::IsEmpty());
  const std::set<fs::path> expected = {pdf_folder_ / "EmailWithAttachments.pdf",
                                       pdf_folder_ / "quick.pdf",
                                       pdf_folder_ / "plain_uc_wc_unsent.pdf"};
  EXPECT_EQ(PdfsIn(pdf_folder_), expected);
  EXPECT_THAT(PdfText(pdf_folder_ / "quick.pdf"), HasSubstr(kBodyPhrases[1]));
  EXPECT_THAT(PdfText(pdf_folder_ / "EmailWithAttachments.pdf"),
              ::testing::AllOf(HasSubstr("Subject: This is the subject"),
                               HasSubstr("Attachments: peterpan.jpg"), HasSubstr(kBodyPhrases[0])));
  EXPECT_EQ(fake_.ui.messages.back().text, "Done.");
}

TEST_F(OutlookRouteE2eTest, JoinedModeWritesOneJoinedPdfWithTheBodiesInListOrder) {
  if (!HaveCorpus()) GTEST_SKIP() << "corpus not found at " << QUILLMERE_CORPUS_DIR;
  AddCorpusFiles();
  form_.Option2.SetValue(true);
  form_.Combo1.SetText(kPdfWriterPrinterName);
  form_.PushButton2_Click();

  EXPECT_THAT(Reports(), ::testing::IsEmpty());
  EXPECT_EQ(PdfsIn(pdf_folder_), std::set<fs::path>{pdf_folder_ / "JoinedMSG.pdf"});
  const std::string text = PdfText(pdf_folder_ / "JoinedMSG.pdf");
  std::size_t previous = 0;
  for (const char* phrase : kBodyPhrases) {
    const std::size_t at = text.find(phrase, previous);
    ASSERT_NE(at, std::string::npos) << phrase << " missing or out of order in: " << text;
    previous = at;
  }
  // The header is the first file's, with every file's subject joined.
  EXPECT_THAT(text, HasSubstr("Subject: This is the subject ; "));
}

TEST_F(OutlookRouteE2eTest, ADraftWithoutTransportHeadersPrints) {
  testing::MessageBuilder draft;
  draft.SetSubject("Plans for Friday")
      .SetDisplayTo("Ann Lee")
      .SetBody("Nothing sent yet: this draft has no transport headers.");
  const fs::path path = root_ / "Unsent draft.msg";
  draft.WriteFile(path);
  form_.ListView1.Add(path.string());
  form_.Combo1.SetText(kPdfWriterPrinterName);
  form_.PushButton2_Click();

  EXPECT_THAT(Reports(), ::testing::IsEmpty());
  const std::string text = PdfText(pdf_folder_ / "Unsent draft.pdf");
  EXPECT_THAT(text, HasSubstr("Subject: Plans for Friday"));
  EXPECT_THAT(text, HasSubstr("this draft has no transport headers"));
}

TEST_F(OutlookRouteE2eTest, ADamagedFileIsReportedAndTheOthersStillPrint) {
  testing::MessageBuilder good;
  good.SetSubject("Fine").SetBody("A readable message.");
  good.WriteFile(root_ / "first.msg");
  std::ofstream(root_ / "broken.msg") << "not a message at all";
  good.WriteFile(root_ / "last.msg");
  for (const char* name : {"first.msg", "broken.msg", "last.msg"})
    form_.ListView1.Add((root_ / name).string());
  form_.Combo1.SetText(kPdfWriterPrinterName);
  form_.PushButton2_Click();

  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_THAT(reports[0], HasSubstr((root_ / "broken.msg").string()));
  EXPECT_THAT(reports[0], HasSubstr("at line 160"));
  EXPECT_THAT(reports[1], HasSubstr("at line 162"));
  const std::set<fs::path> expected = {pdf_folder_ / "first.pdf", pdf_folder_ / "last.pdf"};
  EXPECT_EQ(PdfsIn(pdf_folder_), expected);
}

// On the private CUPS server's cups-pdf queue (set up by the test script), the joined printout
// arrives as one job holding every body.
TEST_F(OutlookRouteE2eTest, JoinedModeOnACupsQueueSendsOneJob) {
  const char* queue = std::getenv("QUILLMERE_TEST_QUEUE");
  const char* pdf_dir = std::getenv("QUILLMERE_TEST_PDF_DIR");
  if (queue == nullptr || pdf_dir == nullptr || *queue == '\0') {
    GTEST_SKIP() << "no private CUPS queue (QUILLMERE_TEST_QUEUE unset)";
  }
  if (!HaveCorpus()) GTEST_SKIP() << "corpus not found at " << QUILLMERE_CORPUS_DIR;
  AddCorpusFiles();
  form_.Option2.SetValue(true);
  form_.Combo1.SetText(queue);
  const std::set<fs::path> before = PdfsIn(pdf_dir);
  form_.PushButton2_Click();
  EXPECT_THAT(Reports(), ::testing::IsEmpty());

  // cups-pdf writes when the job has gone through the spooler; give it time to finish.
  std::set<fs::path> added;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    added.clear();
    for (const auto& pdf : PdfsIn(pdf_dir))
      if (!before.count(pdf)) added.insert(pdf);
    if (!added.empty()) {
      std::this_thread::sleep_for(std::chrono::seconds(3));  // a second job would show by now
      for (const auto& pdf : PdfsIn(pdf_dir))
        if (!before.count(pdf)) added.insert(pdf);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  ASSERT_EQ(added.size(), 1u) << "jobs that arrived: " << added.size();
  std::string text;
  for (int attempt = 0; attempt < 40 && text.find(kBodyPhrases[2]) == std::string::npos;
       ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));  // until fully written
    text = PdfText(*added.begin());
  }
  for (const char* phrase : kBodyPhrases)
    EXPECT_THAT(text, HasSubstr(phrase));
}

}  // namespace
}  // namespace qm
