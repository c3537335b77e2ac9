// The PDF name rule and the handshake with the PDF writer printer.
#include "engine/PdfHandshake.h"

#include <gtest/gtest.h>

#include "testing/FakePlatform.h"

namespace qm {
namespace {

const LocalDateTime kNow{2024, 5, 17, 9, 8, 7};

TEST(PdfPath, NameTable) {
  struct Case {
    std::string folder, base;
    long position;
    std::string expected;
  };
  const Case cases[] = {
      {"/pdf/", "Report", 1, "/pdf/Report.pdf"},  // the doubled separator collapses
      {"/pdf", "Report", 1, "/pdf/Report.pdf"},
      {"/pdf/", "a<b>c/d\\e*f:g?h|i", 1, "/pdf/a b c d e f g h i.pdf"},
      {"/pdf/", "it's \"#1\"", 1, "/pdf/its 1.pdf"},
      {"/pdf/", "line\r\nbreak", 1, "/pdf/linebreak.pdf"},
      {"/pdf/", "  two  spaces  ", 1, "/pdf/two  spaces.pdf"},
      {"/pdf/", " <>/\\*:?| '\"# ", 3, "/pdf/PrintOut202405170908073.pdf"},
      {"/pdf/", "", -2, "/pdf/PrintOut20240517090807-2.pdf"},
      {"", "Report", 1, "/Report.pdf"},  // no network paths here: one root separator
      {"/pdf/", "Grüße ünd €", 1, "/pdf/Grüße ünd €.pdf"},
      {"/pdf/", "..", 1, "/pdf/...pdf"},  // a dot name stays inside the folder
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PdfPath(c.folder, c.base, c.position, kNow, '/'), c.expected) << c.base;
  }
}

TEST(PdfPath, CutsFolderAndNameTo251CharactersNotBytes) {
  const std::string folder = "/pdf";
  std::string name;
  for (int i = 0; i < 300; ++i)
    name += "é";  // two bytes each
  std::string path = PdfPath(folder, name, 1, kNow, '/');
  std::string expected = "/pdf/";
  for (int i = 0; i < 246; ++i)
    expected += "é";
  EXPECT_EQ(path, expected + ".pdf");
  // A suffix keeps its place after the cut, so two long names still differ.
  EXPECT_EQ(PdfPath(folder, name, 1, kNow, '/', " (2)"),
            expected.substr(0, expected.size() - 8) + " (2).pdf");
}

class CreatePdfFileTest : public ::testing::Test {
 protected:
  fake::FakePlatform fake;
  Platform platform = fake.Bundle();
};

TEST_F(CreatePdfFileTest, ArmsThePrinterDeletesTheOlderFileNotifiesAndWaits) {
  fake.files.AddFolder("/pdf");
  fake.files.AddFile("/pdf/Report.pdf", "old");
  fake.log.clear();
  EXPECT_EQ(CreatePDF_File(platform, "/pdf/", "Report", 1), "/pdf/Report.pdf");
  EXPECT_EQ(fake.log, (fake::EventLog{
                          "registry Software\\Tarnwick PDF Writer\\OutputFile=/pdf/Report.pdf",
                          "registry Software\\Tarnwick PDF Writer\\BypassSaveAs=1",
                          "delete /pdf/Report.pdf",
                          "change notify",
                          "sleep 1000",
                      }));
  EXPECT_FALSE(fake.files.Exists("/pdf/Report.pdf"));
  EXPECT_TRUE(fake.ui.messages.empty());
}

TEST_F(CreatePdfFileTest, NamesOutsideAsciiReachTheStoreUnchanged) {
  CreatePDF_File(platform, "/pdf/", "Angebot für Zoë", 1);
  EXPECT_EQ(fake.registry.current_user["Software\\Tarnwick PDF Writer\\OutputFile"],
            "/pdf/Angebot für Zoë.pdf");
}

TEST_F(CreatePdfFileTest, ARefusingStoreIsNoFailureAndTheFallbackUsesTheClock) {
  fake.registry.refuse_writes = true;
  fake.clock.now = {2023, 12, 31, 23, 59, 58};
  EXPECT_EQ(CreatePDF_File(platform, "/pdf/", "###", 7), "/pdf/PrintOut202312312359587.pdf");
  EXPECT_TRUE(fake.ui.messages.empty());
  EXPECT_EQ(fake.clock.sleeps, std::vector<int>{1000});
}

TEST_F(CreatePdfFileTest, AFailingStepIsReportedWithItsOwnLocationAndTheRestGoesOn) {
  struct ThrowingShell : fake::FakeShell {
    using FakeShell::FakeShell;
    void ChangeNotify() override { throw InvalidCallFailure(); }
  } shell{fake.log};
  Platform failing{fake.ui,        fake.clock, fake.settings,   fake.registry, fake.printers,
                   fake.processes, shell,      fake.automation, fake.files,    fake.skin};
  CreatePDF_File(failing, "/pdf/", "Report", 1);
  ASSERT_EQ(fake.ui.messages.size(), 1u);
  EXPECT_NE(
      fake.ui.messages[0].text.find("in Veltrop2021/08/31.PDFprint.CreatePDF_File at line 156"),
      std::string::npos);
  EXPECT_EQ(fake.clock.sleeps, std::vector<int>{1000});
}

TEST_F(CreatePdfFileTest, ARunNeverReusesItsOwnPathButAnOlderPdfIsReplaced) {
  PdfPathsUsed used;
  fake.files.AddFolder("/pdf");
  fake.files.AddFile("/pdf/Report (2).pdf", "from an earlier run");
  EXPECT_EQ(CreatePDF_File(platform, "/pdf/", "Report", 1, &used), "/pdf/Report.pdf");
  EXPECT_EQ(CreatePDF_File(platform, "/pdf/", "Report", 2, &used), "/pdf/Report (2).pdf");
  EXPECT_EQ(CreatePDF_File(platform, "/pdf/", "Report:", 3, &used), "/pdf/Report (3).pdf");
  EXPECT_EQ(CreatePDF_File(platform, "/pdf/", "Other", 4, &used), "/pdf/Other.pdf");
  EXPECT_FALSE(fake.files.Exists("/pdf/Report (2).pdf"));
}

}  // namespace
}  // namespace qm
