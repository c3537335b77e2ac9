// The print layer on the built-in PDF writer printer: where the PDF lands, that its text can
// be read back, that it is written whole or not at all and never through a link; on CUPS
// queues: one PDF job, and an unknown or unreachable queue is refused instead of printing
// elsewhere.
#include "adapters/qt/PrintLayer.h"

#include <cups/cups.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "adapters/linux/CupsPrinters.h"
#include "adapters/linux/FileRegistry.h"
#include "adapters/qt/AttachmentPages.h"
#include "platform/PdfWriterPrinter.h"
#include "testing/FakePlatform.h"
#include "testing/PageBoxes.h"

namespace qm::qt {
namespace {

rtf::Document SampleDocument() {
  rtf::Document document;
  rtf::CharFormat header{"Times New Roman", 22, false, false, false, 0x000000};
  document.Append(
      "From: Ann Example\nTo: Bob\nSubject: Office files\nDate: Mon, 6 Dec 2021 7:05:09 PM\n\n",
      header);
  rtf::CharFormat bold{"Arial", 24, true, false, false, 0x000000};
  document.Append("Bold opening, ", bold);
  rtf::CharFormat coloured{"", 20, false, true, true, 0xC00000};
  document.Append("the official fine print\twith a tab and Grüße.", coloured);
  return document;
}

QString PdfText(const QString& path) {
  QProcess process;
  process.start("pdftotext", {"-layout", path, "-"});
  process.waitForFinished(20000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

// A queue matches a sheet with its media by size, and Qt's PDF writer rounds sizes to whole
// points (A4 595 x 842): the converter route's sheets and the pages printed for attachments
// are exactly the layout's paper all the same.
TEST(PaperSizeTest, TheConverterRouteAndAttachmentPagesAreExactlyThePaper) {
  const double a4_width = 210 * 72 / 25.4;
  const double a4_height = 297 * 72 / 25.4;
  const struct {
    const char* name;
    QPageLayout layout;
    double width, height;
  } papers[] = {
      {"the PDF writer printer's A4", PageLayoutFor(kPdfWriterPrinterName), a4_width, a4_height},
      {"Letter",
       QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                   QPageLayout::Millimeter),
       612, 792},
      {"A4 landscape without margins",
       QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()), a4_height,
       a4_width},
  };
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, "PNG"));
  for (const auto& paper : papers) {
    SCOPED_TRACE(paper.name);
    EXPECT_NEAR(PaperPoints(paper.layout).width(), paper.width, 0.001);
    EXPECT_NEAR(PaperPoints(paper.layout).height(), paper.height, 0.001);
    const std::pair<const char*, QByteArray> printouts[] = {
        {"converter route", RenderPdf(SampleDocument(), "Paper", paper.layout)},
        {"picture", PicturePages(png, paper.layout)},
        {"text", TextPages("Plain text attachment", paper.layout)},
        {"notice", NoticePage("This attachment is not printed.", paper.layout)},
    };
    for (const auto& [what, pdf] : printouts) {
      SCOPED_TRACE(what);
      const std::vector<testing::PageBoxes> sheets = testing::PageBoxesOf(
          std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
      ASSERT_EQ(sheets.size(), 1u);
      for (const testing::Box& box : {sheets[0].media, sheets[0].crop}) {
        EXPECT_NEAR(box[0], 0, 0.01);
        EXPECT_NEAR(box[1], 0, 0.01);
        EXPECT_NEAR(box[2], paper.width, 0.01);
        EXPECT_NEAR(box[3], paper.height, 0.01);
      }
    }
  }
}

class PrintLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    old_home = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    fake.printers.default_printer = kPdfWriterPrinterName;
  }
  void TearDown() override { qputenv("HOME", old_home); }

  QTemporaryDir home;
  QByteArray old_home;
  fake::FakePlatform fake;
  linux_platform::FileRegistry registry{home.path().toStdString() + "/registry.ini",
                                        home.path().toStdString()};
};

TEST_F(PrintLayerTest, ThePdfWriterWritesTheArmedPathCreatingItsFolder) {
  const std::string path = home.path().toStdString() + "/new folder/Zoë's mail.pdf";
  registry.SetCurrentUserValue(kPdfWriterKey, kPdfWriterOutputFile, path);
  registry.SetCurrentUserValue(kPdfWriterKey, kPdfWriterBypassSaveAs, "1");
  PrintRichText(SampleDocument(), "a", fake.printers, registry);
  ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(path)));
  QString text = PdfText(QString::fromStdString(path));
  EXPECT_TRUE(text.contains("From: Ann Example")) << text.toStdString();
  EXPECT_TRUE(text.contains("Subject: Office files"));
  EXPECT_TRUE(text.contains("official fine print"));  // no ligatures lost
  EXPECT_TRUE(text.contains("Grüße"));
}

TEST_F(PrintLayerTest, WithoutTheHandshakeItWritesToThePdfFolderUnderTheTitle) {
  registry.SetCurrentUserValue(kPdfWriterKey, kPdfWriterOutputFile, "/nowhere/x.pdf");
  registry.SetCurrentUserValue(kPdfWriterKey, kPdfWriterBypassSaveAs, "0");
  PrintRichText(SampleDocument(), "Weekly report", fake.printers, registry);
  EXPECT_TRUE(QFileInfo::exists(home.path() + "/PDF/Weekly report.pdf"));
  EXPECT_EQ(PdfWriterOutputPath("a/b", registry), home.path().toStdString() + "/PDF/a_b.pdf");
}

TEST_F(PrintLayerTest, AQueueQtCannotSelectIsAFailureNotAPrintoutElsewhere) {
  fake.printers.default_printer = "no-such-queue-here";
  EXPECT_THROW(PrintRichText(SampleDocument(), "a", fake.printers, registry), Failure);
  EXPECT_THROW(DeliverPdf(QByteArray("%PDF-1.4"), "a", fake.printers, registry), Failure);
}

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Everything in a folder, names as bytes.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Stands for a full disk: writes past a few bytes fail, as they do when no space is left.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    former_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &former_);
    rlimit limit = former_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &former_);
    std::signal(SIGXFSZ, former_handler_);
  }

 private:
  rlimit former_{};
  void (*former_handler_)(int) = nullptr;
};

class DeliverPdfTest : public PrintLayerTest {
 protected:
  // Qt cannot name what is not UTF-8, so it could not remove such files itself.
  void TearDown() override {
    for (const auto& entry : fs::directory_iterator(home.path().toStdString()))
      fs::remove_all(entry.path());
    PrintLayerTest::TearDown();
  }
  void Arm(const fs::path& path) {
    registry.SetCurrentUserValue(kPdfWriterKey, kPdfWriterOutputFile, path.string());
    registry.SetCurrentUserValue(kPdfWriterKey, kPdfWriterBypassSaveAs, "1");
  }
  const fs::path out = fs::path(home.path().toStdString()) / "out";
  const QByteArray pdf = QByteArray("%PDF-1.4\n") + QByteArray(64 * 1024, 'x') + "\n%%EOF\n";
};

// A link at the PDF's name is replaced by the PDF; what it points to is never touched, also
// when it is planted again and again while the PDF is written.
TEST_F(DeliverPdfTest, ALinkAtThePdfsNameIsReplacedNeverFollowed) {
  fs::create_directories(out);
  const fs::path important = fs::path(home.path().toStdString()) / "important.txt";
  std::ofstream(important) << "keep me";
  fs::permissions(important, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path pdf_path = out / "a1.pdf";
  fs::create_symlink(important, pdf_path);
  Arm(pdf_path);
  DeliverPdf(pdf, "a1", fake.printers, registry);
  EXPECT_FALSE(fs::is_symlink(pdf_path));
  EXPECT_EQ(ReadAll(pdf_path), pdf.toStdString());
  EXPECT_EQ(ReadAll(important), "keep me");

  std::atomic<bool> stop = false;
  std::thread planter([&] {
    while (!stop) {
      std::error_code ignored;
      fs::remove(pdf_path, ignored);
      fs::create_symlink(important, pdf_path, ignored);
    }
  });
  for (int i = 0; i < 50; ++i)
    DeliverPdf(pdf, "a1", fake.printers, registry);
  stop = true;
  planter.join();
  EXPECT_EQ(ReadAll(important), "keep me");
  EXPECT_EQ(Names(out), std::vector<std::string>{"a1.pdf"});  // no temporary file left
}

// Names are bytes from the handshake to the file system: two names that are not UTF-8 stay two
// files, each under its very name.
TEST_F(DeliverPdfTest, NamesThatAreNotUtf8ArriveAsTheyAre) {
  const std::string first = "r\xE9sum\xE9.pdf", second = "r\xE8sum\xE8.pdf";
  Arm(out / "Ordner \xFC" / first);
  DeliverPdf(pdf, "x", fake.printers, registry);
  Arm(out / "Ordner \xFC" / second);
  DeliverPdf(pdf + "second", "x", fake.printers, registry);
  EXPECT_EQ(Names(out / "Ordner \xFC"), (std::vector<std::string>{second, first}));
  EXPECT_EQ(ReadAll(out / "Ordner \xFC" / first), pdf.toStdString());
  // Without the handshake the title names the PDF, bytes as they are too.
  registry.SetCurrentUserValue(kPdfWriterKey, kPdfWriterBypassSaveAs, "0");
  DeliverPdf(pdf,
             "Gr\xFC\xDF"
             "e/x",
             fake.printers, registry);
  EXPECT_TRUE(fs::exists(fs::path(home.path().toStdString()) / "PDF" /
                         "Gr\xFC\xDF"
                         "e_x.pdf"));
}

// A PDF that cannot be written whole is a failure, and nothing of it remains.
TEST_F(DeliverPdfTest, APdfThatCannotBeWrittenWholeFailsAndLeavesNothing) {
  fs::create_directories(out);
  std::ofstream(out / "a file") << "not a folder";
  struct Case {
    const char* what;
    fs::path path;
    QByteArray bytes;
    rlim_t size_limit;  // 0: none
  };
  const Case cases[] = {
      {"the disk is full", out / "full.pdf", pdf, 4096},
      {"the folder cannot be made", out / "a file" / "x.pdf", pdf, 0},
      {"the printout is empty", out / "empty.pdf", QByteArray(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Arm(c.path);
    bool failed = false;
    {
      std::optional<FileSizeLimit> limit;
      if (c.size_limit != 0) limit.emplace(c.size_limit);
      try {
        DeliverPdf(c.bytes, "x", fake.printers, registry);
      } catch (const Failure& failure) {
        failed = true;
        EXPECT_EQ(failure.Number(), 75);
        EXPECT_NE(failure.Description().find(c.path.parent_path().string()), std::string::npos)
            << failure.Description();
      }
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(Names(out), std::vector<std::string>{"a file"});
  }
}

// The CUPS side, with the real printers and registry: the chosen queue gets the PDF, and when it
// cannot be reached the printout fails instead of going to the built-in PDF writer printer
// (which would follow an older run's handshake).
class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    queue = std::getenv("QUILLMERE_TEST_QUEUE") ? std::getenv("QUILLMERE_TEST_QUEUE") : "";
    pdf_dir = std::getenv("QUILLMERE_TEST_PDF_DIR") ? std::getenv("QUILLMERE_TEST_PDF_DIR") : "";
    if (queue.empty() || pdf_dir.empty()) GTEST_SKIP() << "no private CUPS server running";
    ASSERT_TRUE(folder.isValid());
    former_home = qgetenv("HOME");
    qputenv("HOME", folder.path().toUtf8());
  }
  void TearDown() override {
    if (!former_home.isNull()) qputenv("HOME", former_home);
  }

  std::string queue, pdf_dir;
  QTemporaryDir folder;
  QByteArray former_home;
};

// Points libcups at another server for a while, on this thread and the new ones.
class ServerOverride {
 public:
  explicit ServerOverride(const char* server) : former_(qgetenv("CUPS_SERVER")) {
    qputenv("CUPS_SERVER", server);
    cupsSetServer(nullptr);
  }
  ~ServerOverride() {
    qputenv("CUPS_SERVER", former_);
    cupsSetServer(nullptr);
  }

 private:
  QByteArray former_;
};

TEST_F(QueueTest, TheChosenQueueGetsTheDocumentAsOnePdfJob) {
  for (const auto& entry : fs::directory_iterator(pdf_dir))
    fs::remove_all(entry.path());
  linux_platform::FileRegistry registry(folder.filePath("registry.ini").toStdString(),
                                        folder.path().toStdString());
  linux_platform::CupsPrinters printers(registry);
  printers.SetDefaultPrinter(queue);
  PrintRichText(SampleDocument(), "Queue job", printers, registry);
  std::vector<fs::path> pdfs;
  for (int i = 0; i < 300 && pdfs.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const auto& entry : fs::recursive_directory_iterator(pdf_dir))
      if (entry.path().extension() == ".pdf") pdfs.push_back(entry.path());
  }
  ASSERT_EQ(pdfs.size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // cups-pdf finishes it
  EXPECT_TRUE(PdfText(QString::fromStdString(pdfs[0].string())).contains("official fine print"));
}

TEST_F(QueueTest, AQueueThatCannotBeReachedFailsAndThePdfWriterNeverStandsIn) {
  linux_platform::FileRegistry registry(folder.filePath("registry.ini").toStdString(),
                                        folder.path().toStdString());
  // An earlier run on the PDF writer printer left its handshake armed.
  const std::string earlier = folder.filePath("earlier.pdf").toStdString();
  std::ofstream(earlier) << "the earlier run's PDF";
  registry.SetCurrentUserValue(kPdfWriterKey, kPdfWriterOutputFile, earlier);
  registry.SetCurrentUserValue(kPdfWriterKey, kPdfWriterBypassSaveAs, "1");
  {
    linux_platform::CupsPrinters printers(registry);
    printers.SetDefaultPrinter(queue);  // the user's choice, while the server answers
  }
  ServerOverride gone("/nonexistent/quillmere/cups.sock");
  linux_platform::CupsPrinters printers(registry);
  EXPECT_EQ(printers.DefaultPrinterName(), queue);
  EXPECT_THROW(PrintRichText(SampleDocument(), "a", printers, registry), Failure);
  EXPECT_THROW(DeliverPdf(QByteArray("%PDF-1.4"), "a", printers, registry), Failure);
  EXPECT_EQ(ReadAll(earlier), "the earlier run's PDF");
  EXPECT_FALSE(fs::exists(folder.filePath("PDF").toStdString()));
}

}  // namespace
}  // namespace qm::qt
