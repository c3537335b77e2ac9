// The print layer on the built-in PDF writer printer: where the PDF lands and that its text
// can be read back; an unknown queue is refused instead of printing elsewhere.
#include "adapters/qt/PrintLayer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/PdfWriterPrinter.h"
#include "testing/FakePlatform.h"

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
}

}  // namespace
}  // namespace qm::qt
