// Start Printing with the real programs and real delays: messages from the corpus become PDFs
// on the built-in PDF writer printer and on a CUPS PDF queue, a broken message is named once,
// and the run leaves no file behind and the default printer as it found it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "adapters/linux/CupsPrinters.h"
#include "adapters/linux/FileRegistry.h"
#include "adapters/linux/LinuxClock.h"
#include "adapters/linux/LinuxFileSystem.h"
#include "adapters/linux/LinuxProcesses.h"
#include "adapters/linux/XdgShell.h"
#include "app/Form1.h"
#include "converter/RtfReader.h"
#include "pdffolder/Form2.h"
#include "platform/PdfWriterPrinter.h"
#include "testing/FakePlatform.h"
#include "testing/FakeWindowPresenter.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kMessages[] = {
    "msg/magika/sample.msg",
    "msg/msgviewer/danke.msg",
    "msg/poi/58214_with_attachment.msg",
};

// Blanks of every kind (no-break spaces too) as one space.
std::string Collapse(const std::string& text) {
  std::string plain = std::regex_replace(text, std::regex("\xC2\xA0"), " ");
  return std::regex_replace(plain, std::regex("\\s+"), " ");
}

// Without a colour emoji font the printout cannot show pictographs (four-byte characters):
// they are not expected in the PDF's text.
std::string WithoutPictographs(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0xF0) {
      while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80)
        ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

// Output of a program started without a shell.
std::string RunProgram(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    std::vector<char*> raw;
    for (const auto& a : argv)
      raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);
    execvp(raw[0], raw.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0)
    out.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return out;
}

// What the converter makes of a message: its four header lines and its first body line.
struct Expected {
  std::vector<std::string> lines;
};

Expected ExpectedText(const std::string& message, const std::string& scratch) {
  std::string rtf_path = scratch + "/expected.rtf";
  RunProgram({std::string(QUILLMERE_BIN_DIR) + "/MSG2RTF", message, rtf_path});
  std::ifstream in(rtf_path, std::ios::binary);
  std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(rtf_path);
  std::string text = rtf::ReadRtf(rtf).PlainText();
  Expected expected;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line) && expected.lines.size() < 6) {
    line = Collapse(WithoutPictographs(line));
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    // The first body line, cut to a few words so a page break cannot split it.
    if (expected.lines.size() >= 4) line = line.substr(0, 40);
    auto end = line.find_last_not_of(' ');
    expected.lines.push_back(line.substr(line.find_first_not_of(' '), end + 1));
  }
  return expected;
}

class PrintRunEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    corpus = QUILLMERE_CORPUS_DIR;
    if (!fs::exists(corpus + "/" + kMessages[0])) GTEST_SKIP() << "no corpus at " << corpus;
    char pattern[] = "/tmp/quillmere-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    for (const char* dir : {"home", "config", "tmp", "mail", "out", "scratch"}) {
      fs::create_directories(root + "/" + dir);
    }
    // The print program is a separate process: it finds the same registry and home.
    for (auto [name, value] :
         {std::pair{"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"TEMP", "tmp"}}) {
      const char* old = getenv(name);
      saved_env.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      setenv(name, (root + "/" + value).c_str(), 1);
    }
    files = std::make_unique<linux_platform::LinuxFileSystem>(QUILLMERE_BIN_DIR);
    registry = std::make_unique<linux_platform::FileRegistry>(
        linux_platform::FileRegistry::DefaultPath(), QUILLMERE_BIN_DIR);
    printers = std::make_unique<linux_platform::CupsPrinters>(*registry);
    state.app_title = "Quillmere";
    form = std::make_unique<Form1>(Platform{fake.ui, clock, fake.settings, *registry, *printers,
                                            processes, shell, fake.automation, *files, fake.skin},
                                   state, presenter);
    for (const std::string& name : printers->InstalledPrinters())
      form->Combo1.AddItem(name);
  }

  void TearDown() override {
    for (auto& [name, value] : saved_env) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    // QUILLMERE_KEEP_E2E=1 keeps the folders of the run for a look afterwards.
    if (!root.empty() && !getenv("QUILLMERE_KEEP_E2E")) fs::remove_all(root);
  }

  void Choose(const std::string& printer) { form->Combo1.SetText(printer); }

  std::string AddCorpusMessage(const char* relative) {
    std::string path = corpus + "/" + relative;
    form->ListView1.Add(path);
    return path;
  }

  void ExpectCleanFinish(const std::string& default_before) {
    EXPECT_TRUE(fs::is_empty(root + "/tmp")) << "files of the run left in the temporary folder";
    EXPECT_EQ(printers->DefaultPrinterName(), default_before);
    EXPECT_FALSE(form->PrintBusy);
    for (const auto& m : fake.ui.messages)
      EXPECT_NE(m.caption, "Application Error") << m.text;
  }

  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : fake.ui.messages)
      texts.push_back(m.text);
    return texts;
  }

  void ExpectPdfHolds(const std::string& pdf, const std::string& message) {
    std::string text = Collapse(RunProgram({"pdftotext", "-layout", pdf, "-"}));
    for (const std::string& line : ExpectedText(message, root + "/scratch").lines) {
      EXPECT_NE(text.find(line), std::string::npos) << pdf << " lacks: " << line << "\n" << text;
    }
  }

  std::string corpus, root;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env;
  fake::FakePlatform fake;
  linux_platform::LinuxClock clock;
  linux_platform::LinuxProcesses processes;
  linux_platform::XdgShell shell;
  std::unique_ptr<linux_platform::LinuxFileSystem> files;
  std::unique_ptr<linux_platform::FileRegistry> registry;
  std::unique_ptr<linux_platform::CupsPrinters> printers;
  AppState state;
  fake::FakeWindowPresenter presenter{fake.log};
  std::unique_ptr<Form1> form;
};

TEST_F(PrintRunEndToEnd, ThePdfWriterPrinterSavesOnePdfPerMessageInTheChosenFolder) {
  const char* queue = getenv("QUILLMERE_TEST_QUEUE");
  std::string before = queue ? queue : kPdfWriterPrinterName;
  printers->SetDefaultPrinter(before);
  Choose(kPdfWriterPrinterName);
  std::vector<std::string> paths;
  for (const char* message : kMessages)
    paths.push_back(AddCorpusMessage(message));
  // A file that is no message at all, among them.
  const std::string broken = root + "/mail/not a message.msg";
  std::ofstream(broken) << "plain text, not a compound file";
  form->ListView1.Insert(2, broken);
  const std::string out = root + "/out/";
  presenter.on_show_modal = [&](Window& window) {
    fake::FakeWindowPresenter::TextBoxOf(window, "txtBackupPath").SetText(out);
  };

  form->PushButton2_Click();

  EXPECT_THAT(MessageTexts(), ::testing::ElementsAre("Failed to convert " + broken + ".", "Done."));
  for (const std::string& path : paths) {
    std::string name = fs::path(path).stem().string();
    std::string pdf = out + name + ".pdf";
    ASSERT_TRUE(fs::exists(pdf)) << pdf;
    ExpectPdfHolds(pdf, path);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3);
  ExpectCleanFinish(before);
}

TEST_F(PrintRunEndToEnd, ACupsQueuePrintsEveryMessage) {
  const char* queue = getenv("QUILLMERE_TEST_QUEUE");
  const char* pdf_dir = getenv("QUILLMERE_TEST_PDF_DIR");
  if (!queue || !pdf_dir) GTEST_SKIP() << "no test print server";
  for (const auto& entry : fs::directory_iterator(pdf_dir))
    fs::remove_all(entry.path());
  printers->SetDefaultPrinter(kPdfWriterPrinterName);
  Choose(queue);
  std::vector<std::string> paths;
  for (const char* message : kMessages)
    paths.push_back(AddCorpusMessage(message));

  form->PushButton2_Click();

  EXPECT_THAT(MessageTexts(), ::testing::ElementsAre("Done."));
  // cups-pdf names each file after the job title (the RTF name) and finishes it a little later.
  std::vector<fs::path> pdfs;
  for (int i = 0; i < 300; ++i) {
    pdfs.clear();
    for (const auto& entry : fs::recursive_directory_iterator(pdf_dir)) {
      if (entry.path().extension() == ".pdf") pdfs.push_back(entry.path());
    }
    if (pdfs.size() >= paths.size() && RunProgram({"lpstat", "-o", queue}).empty()) break;
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(pdfs.size(), paths.size());
  for (const std::string& path : paths) {
    std::string stem = fs::path(path).stem().string();
    auto pdf = std::find_if(pdfs.begin(), pdfs.end(), [&](const fs::path& p) {
      return p.filename().string().rfind(stem.substr(0, 20), 0) == 0;
    });
    ASSERT_NE(pdf, pdfs.end()) << stem;
    ExpectPdfHolds(pdf->string(), path);
  }
  ExpectCleanFinish(kPdfWriterPrinterName);
}

// The user chose a CUPS queue; after the first printout the print server can no longer be
// reached. Every later printout fails and says so; none goes to the built-in PDF writer
// printer, which would write over the PDF an earlier run armed. The user's default printer is
// as it was afterwards, in every place that makes it.
TEST_F(PrintRunEndToEnd, WhenTheQueueCannotBeReachedThePrintoutsFailAndNothingElsePrints) {
  const char* queue = getenv("QUILLMERE_TEST_QUEUE");
  const char* pdf_dir = getenv("QUILLMERE_TEST_PDF_DIR");
  if (!queue || !pdf_dir) GTEST_SKIP() << "no test print server";
  for (const auto& entry : fs::directory_iterator(pdf_dir))
    fs::remove_all(entry.path());
  // An earlier run on the PDF writer printer left its handshake armed.
  const std::string earlier = root + "/out/earlier.pdf";
  std::ofstream(earlier) << "the earlier run's PDF";
  registry->SetCurrentUserValue(kPdfWriterKey, kPdfWriterOutputFile, earlier);
  registry->SetCurrentUserValue(kPdfWriterKey, kPdfWriterBypassSaveAs, "1");
  const auto stored_before = registry->GetCurrentUserValue(
      linux_platform::CupsPrinters::kDefaultKey, linux_platform::CupsPrinters::kDefaultValue);
  const auto cups_before = linux_platform::CupsPrinters::UserCupsDefault();
  Choose(queue);
  std::vector<std::string> paths;
  for (const char* message : kMessages)
    paths.push_back(AddCorpusMessage(message));
  // The print program of the second and third entry finds no server.
  const std::string server = getenv("CUPS_SERVER") ? getenv("CUPS_SERVER") : "";
  fake.ui.on_do_events = [&] {
    if (form->ProgressBar1.Text() == "Processing: " + fs::path(paths[1]).filename().string())
      setenv("CUPS_SERVER", "/nonexistent/quillmere/cups.sock", 1);
  };

  form->PushButton2_Click();
  setenv("CUPS_SERVER", server.c_str(), 1);

  EXPECT_THAT(MessageTexts(), ::testing::ElementsAre("Failed to print " + paths[1] + ".",
                                                     "Failed to print " + paths[2] + ".", "Done."));
  std::ifstream earlier_pdf(earlier);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(earlier_pdf), {}) ==
              "the earlier run's PDF")
      << "the earlier run's PDF was written over";
  EXPECT_FALSE(fs::exists(root + "/home/PDF"));
  EXPECT_EQ(registry->GetCurrentUserValue(linux_platform::CupsPrinters::kDefaultKey,
                                          linux_platform::CupsPrinters::kDefaultValue),
            stored_before);
  EXPECT_EQ(linux_platform::CupsPrinters::UserCupsDefault(), cups_before);
  EXPECT_TRUE(fs::is_empty(root + "/tmp"));
}

}  // namespace
}  // namespace qm
