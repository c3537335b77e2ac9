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

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += piece;
  return out;
}

// The whole path is cut to 251 characters (not bytes), and the file name, suffix and extension
// included, to the 255 bytes a file system allows, never inside a character.
TEST(PdfPath, LongNamesFitThePathRuleAndTheFileSystemsLimit) {
  const std::string long_folder = "/" + Repeat("f", 199);
  struct Case {
    std::string folder, base, suffix, expected;
  };
  const Case cases[] = {
      // The 251-character cut of folder, separator and name decides.
      {long_folder, Repeat("é", 100), "", long_folder + "/" + Repeat("é", 50) + ".pdf"},
      // Two bytes a character: 125 of them and ".pdf" make 254 bytes.
      {"/pdf", Repeat("é", 300), "", "/pdf/" + Repeat("é", 125) + ".pdf"},
      // The suffix takes its room from the name, so the second PDF of that name is written too.
      {"/pdf", Repeat("é", 300), " (2)", "/pdf/" + Repeat("é", 123) + " (2).pdf"},
      {"/pdf", Repeat("é", 300), " (10)", "/pdf/" + Repeat("é", 123) + " (10).pdf"},
      // Four bytes a character: cut at a character's boundary.
      {"/pdf", Repeat("\xF0\x9F\x93\xA7", 70), "",
       "/pdf/" + Repeat("\xF0\x9F\x93\xA7", 62) + ".pdf"},
      // A byte that is no UTF-8 counts as one character and takes one byte.
      {"/pdf", Repeat("r\xE9", 150), " (2)", "/pdf/" + Repeat("r\xE9", 121) + " (2).pdf"},
  };
  for (const Case& c : cases) {
    const std::string path = PdfPath(c.folder, c.base, 1, kNow, '/', c.suffix);
    EXPECT_EQ(path, c.expected) << c.base.size() << c.suffix;
    EXPECT_LE(path.size() - path.rfind('/') - 1, 255u);
  }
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
  // Names that are not UTF-8 stay the bytes they are, and two of them stay two names.
  PdfPathsUsed used;
  EXPECT_EQ(CreatePDF_File(platform, "/pdf/", "r\xE9sum\xE9", 1, &used), "/pdf/r\xE9sum\xE9.pdf");
  EXPECT_EQ(CreatePDF_File(platform, "/pdf/", "r\xE8sum\xE8", 2, &used), "/pdf/r\xE8sum\xE8.pdf");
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
