// Start Printing on the Outlook route with the real mail engine: memos printed through the print
// layer to the built-in PDF writer (one PDF per file, or one JoinedMSG.pdf) and to a private
// CUPS queue. Only the window, the clock and the settings are test doubles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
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

#include "adapters/files/MessageFiles.h"
#include "adapters/linux/CupsPrinters.h"
#include "adapters/linux/FileRegistry.h"
#include "adapters/linux/LinuxFileSystem.h"
#include "adapters/web/WebMailEngine.h"
#include "app/Form1.h"
#include "converter/MessageBody.h"
#include "engine/Detection.h"
#include "forms/AppState.h"
#include "mail/HtmlText.h"
#include "msgwriter/MessageWriter.h"
#include "pdffolder/Form2.h"
#include "platform/PdfWriterPrinter.h"
#include "testing/FakePlatform.h"
#include "testing/FakeWindowPresenter.h"
#include "testing/MessageFile.h"
#include "testing/WebTestMain.h"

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
// A phrase of each plain body, in list order; the first message shows its HTML body instead.
const char* const kBodyPhrases[] = {
    "Hello Neverland text", "The quick brown fox jumps over the lazy dog", "This is a test"};
const char* const kFirstHtmlPhrase = "Hello Neverland html";

// The text of a PDF as laid out on its pages (table cells side by side), with every run of
// blanks and line ends as one blank.
std::string PdfText(const fs::path& pdf) {
  QProcess process;
  process.start("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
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

// A poppler tool's output for a PDF.
std::string PdfTool(const QString& tool, QStringList arguments) {
  QProcess process;
  process.start(tool, arguments);
  if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
  return process.readAllStandardOutput().toStdString();
}

std::vector<std::string> SplitLines(const std::string& text, char separator = '\n') {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(separator, start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string Trimmed(const std::string& text) {
  std::string out = text;
  // Blanks and no-break spaces at either end.
  for (const std::string& blank : {std::string(" "), std::string("\xC2\xA0")}) {
    while (out.starts_with(blank))
      out.erase(0, blank.size());
    while (out.ends_with(blank))
      out.erase(out.size() - blank.size());
  }
  return out;
}

std::string FirstWord(const std::string& text) {
  return text.substr(0, text.find(' '));
}

// The rows of innermost tables that show at least two short texts side by side: their texts.
std::vector<std::vector<std::string>> SideBySideCells(const std::string& html) {
  std::string lower = html;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::vector<std::vector<std::string>> rows;
  for (std::size_t at = lower.find("<tr"); at != std::string::npos;
       at = lower.find("<tr", at + 3)) {
    const std::size_t end = lower.find("</tr", at);
    if (end == std::string::npos ||
        lower.substr(at + 3, end - at - 3).find("<tr") != std::string::npos) {
      continue;
    }
    const std::string text = mail::HtmlToText("<table>" + html.substr(at, end - at) + "</table>");
    if (text.find('\n') != std::string::npos) continue;
    std::vector<std::string> cells;
    for (const std::string& cell : SplitLines(text, '\t'))
      if (!Trimmed(cell).empty()) cells.push_back(Trimmed(cell));
    if (cells.size() >= 2 && cells[0].size() <= 30 && cells[1].size() <= 30) rows.push_back(cells);
  }
  return rows;
}

// Words the body shows: up to `count` distinct runs of five or more letters.
std::vector<std::string> VisibleWords(const std::string& html, std::size_t count) {
  std::vector<std::string> words;
  std::string word;
  const std::string text = mail::HtmlToText(html) + " ";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || byte >= 0x80) {
      word += c;
      continue;
    }
    if (word.size() >= 5 && word.find("\xC2\xA0") == std::string::npos &&
        std::find(words.begin(), words.end(), word) == words.end()) {
      words.push_back(word);
    }
    word.clear();
    if (words.size() == count) break;
  }
  return words;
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
  std::unique_ptr<Automation> engine_ =
      web::CreateMailEngine(testing::SharedRenderer(), printers_, registry_);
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
  EXPECT_THAT(
      PdfText(pdf_folder_ / "EmailWithAttachments.pdf"),
      ::testing::AllOf(HasSubstr("Subject: This is the subject"),
                       HasSubstr("Attachments: peterpan.jpg"), HasSubstr(kFirstHtmlPhrase)));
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
  testing::WriteMessageFile(draft, path);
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
  testing::WriteMessageFile(good, root_ / "first.msg");
  std::ofstream(root_ / "broken.msg") << "not a message at all";
  testing::WriteMessageFile(good, root_ / "last.msg");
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

// Real messages with HTML bodies print as they show: their inline pictures are in the PDF at their
// own sizes, cells of a table row stand side by side on one line, and the words of the body
// are on the page. What to look for is read from each message itself.
TEST_F(OutlookRouteE2eTest, CorpusHtmlMessagesPrintWithTheirPicturesAndTables) {
  const char* const files[] = {
      "msg/poi/attachment_msg_inlineImg.msg",  // an HTML body with four inline pictures
      "msg/msgreader-js/attachAndInline.msg",  // a picture inline, other files attached
      "msg/msg-parser-rs/attachment.msg",      // HTML in RTF: a picture and tables
      "msg/msgviewer/Ab auf die Piste!.msg",   // a newsletter: tables, remote pictures
  };
  const fs::path corpus = QUILLMERE_CORPUS_DIR;
  if (!fs::exists(corpus / files[0])) GTEST_SKIP() << "corpus not found at " << corpus;
  for (const char* file : files)
    form_.ListView1.Add((corpus / file).string());
  form_.Combo1.SetText(kPdfWriterPrinterName);
  form_.PushButton2_Click();
  EXPECT_THAT(Reports(), ::testing::IsEmpty());

  int pictures = 0, rows = 0;
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const html::MessageBody body =
        html::ReadMessageBody(Message::Load(MessageFile::Open(corpus / file)));
    ASSERT_TRUE(body.source == html::BodySource::kHtml ||
                body.source == html::BodySource::kEncapsulatedHtml);
    const fs::path pdf = pdf_folder_ / (fs::path(file).stem().string() + ".pdf");
    ASSERT_TRUE(fs::exists(pdf));
    const QString pdf_path = QString::fromStdString(pdf.string());

    const std::string images = PdfTool("pdfimages", {"-list", pdf_path});
    for (const html::BodyPart& part : body.parts) {
      const QImage image = QImage::fromData(part.bytes.data(), static_cast<int>(part.bytes.size()));
      if (image.isNull()) continue;
      EXPECT_THAT(images, ::testing::ContainsRegex(" image +" + std::to_string(image.width()) +
                                                   " +" + std::to_string(image.height()) + " "))
          << part.content_id;
      ++pictures;
    }

    const std::vector<std::string> lines =
        SplitLines(PdfTool("pdftotext", {"-layout", pdf_path, "-"}));
    for (const auto& cells : SideBySideCells(body.html)) {
      const std::string first = FirstWord(cells[0]), second = FirstWord(cells[1]);
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                              [&](const std::string& line) {
                                const std::size_t at = line.find(first);
                                return at != std::string::npos &&
                                       line.find(second, at + first.size()) != std::string::npos;
                              }))
          << "\"" << cells[0] << "\" and \"" << cells[1] << "\" not side by side";
      ++rows;
    }

    const std::string text = PdfText(pdf);
    for (const std::string& word : VisibleWords(body.html, 12))
      EXPECT_THAT(text, HasSubstr(word));
  }
  EXPECT_GE(pictures, 6);
  EXPECT_GE(rows, 1);
}

// Bodies that are hard on a renderer: each prints what can be printed, or fails as its
// printout and the run goes on with the next; nothing waits for ever.
TEST_F(OutlookRouteE2eTest, HostileBodiesPrintWhatCanBePrintedOrFailAlone) {
  std::string nested;
  for (int i = 0; i < 2000; ++i)
    nested += "<table><tr><td>";
  const struct {
    const char* name;
    std::string html;
    bool prints;
  } cases[] = {
      {"hides everything", "<style>*{display:none!important}</style><p>Hidden text</p>", true},
      {"pictures that are not there",
       "<p>Two frames <img src=\"cid:nothing\" alt=\"Nothing\">"
       "<img src=\"cid:garbage\" alt=\"Garbage\"></p>",
       true},
      {"malformed markup", "<p>Broken <b><i>markup</p></b><table><td>cell<tr><</x>&#0;&bogus;",
       true},
      {"tables nested 2,000 deep", nested + "deep", false},
      {"refreshes to elsewhere",
       "<meta http-equiv=refresh content=\"0;url=http://127.0.0.1:9/\"><p>Still here</p>", true},
  };
  for (const auto& c : cases) {
    testing::MessageBuilder message;
    message.SetSubject(c.name).SetBody("plain").SetHtml(c.html);
    message.AddAttachment("garbage.png", {'n', 'o', 'p', 'e'}).SetContentId("garbage");
    testing::WriteMessageFile(message, root_ / (std::string(c.name) + ".msg"));
    form_.ListView1.Add((root_ / (std::string(c.name) + ".msg")).string());
  }
  form_.Combo1.SetText(kPdfWriterPrinterName);
  form_.PushButton2_Click();

  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u) << ::testing::PrintToString(reports);
  EXPECT_THAT(reports[0], HasSubstr("The message could not be printed: "));
  EXPECT_THAT(reports[0], HasSubstr("at line 162"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pdf = pdf_folder_ / (std::string(c.name) + ".pdf");
    EXPECT_EQ(fs::exists(pdf), c.prints);
    if (c.prints) {
      EXPECT_THAT(PdfText(pdf), HasSubstr(std::string("Subject: ") + c.name));
    }
  }
  EXPECT_THAT(PdfText(pdf_folder_ / "refreshes to elsewhere.pdf"), HasSubstr("Still here"));
  EXPECT_EQ(fake_.ui.messages.back().text, "Done.");
}

// Word and Outlook write HTML mail on a named page section of its own; the body still begins
// on the memo's first sheet, under its header, instead of leaving that sheet nearly empty.
TEST_F(OutlookRouteE2eTest, AWordSectionBodyStartsUnderTheHeader) {
  testing::MessageBuilder message;
  message.SetSubject("Word section")
      .SetBody("plain")
      .SetHtml(
          "<html><head><style>@page WordSection1{size:612.0pt 792.0pt;margin:72.0pt}"
          "div.WordSection1{page:WordSection1;}</style></head><body lang=EN-GB>"
          "<div class=WordSection1><p class=MsoNormal>First line of the "
          "body</p></div></body></html>");
  testing::WriteMessageFile(message, root_ / "word.msg");
  form_.ListView1.Add((root_ / "word.msg").string());
  form_.Combo1.SetText(kPdfWriterPrinterName);
  form_.PushButton2_Click();

  ASSERT_THAT(Reports(), ::testing::IsEmpty());
  const QString pdf = QString::fromStdString((pdf_folder_ / "word.pdf").string());
  EXPECT_THAT(PdfTool("pdfinfo", {pdf}), ::testing::ContainsRegex("Pages: +1\n"));
  const std::string first_sheet = PdfTool("pdftotext", {"-layout", "-f", "1", "-l", "1", pdf, "-"});
  EXPECT_THAT(first_sheet, ::testing::ContainsRegex("Subject: +Word section"));
  EXPECT_THAT(first_sheet, HasSubstr("First line of the body"));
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
