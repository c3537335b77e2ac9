#include "adapters/linux/OfficeConversion.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qm::linux_platform {
namespace {

TEST(OfficeConversionTest, CommandKeepsEverythingInThePrivateFolder) {
  const std::vector<std::string> expected = {"/usr/bin/soffice",
                                             "-env:UserInstallation=file:///tmp/q/profile",
                                             "--headless",
                                             "--invisible",
                                             "--nologo",
                                             "--nodefault",
                                             "--norestore",
                                             "--nolockcheck",
                                             "--convert-to",
                                             "pdf",
                                             "--outdir",
                                             "/tmp/q/out",
                                             "/tmp/q/attachment.docx"};
  EXPECT_EQ(
      OfficeArguments("/usr/bin/soffice", "/tmp/q/profile", "/tmp/q/attachment.docx", "/tmp/q/out"),
      expected);
}

TEST(OfficeConversionTest, InputNameNeverComesFromTheSender) {
  const std::pair<const char*, const char*> cases[] = {
      {"Budget 2024.xlsx", "attachment.xlsx"},
      {"--outdir=.docx", "attachment.docx"},
      {"../../etc/passwd", "attachment"},
      {"letter.d/oc", "attachment"},
      {"noextension", "attachment"},
      {"a.verylongextension", "attachment"},
      {"trailing.", "attachment"},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(OfficeInputName(name), expected) << name;
}

TEST(OfficeConversionTest, FindsTheConverterOnlyWhereItIsAnExecutable) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qm-office-find";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "bin");
  std::filesystem::create_directories(folder / "plain");
  std::ofstream(folder / "plain" / "soffice") << "not executable";
  std::ofstream(folder / "bin" / "libreoffice") << "#!/bin/sh\n";
  ::chmod((folder / "bin" / "libreoffice").c_str(), 0755);
  EXPECT_EQ(FindOfficeConverter(""), "");
  EXPECT_EQ(FindOfficeConverter((folder / "plain").string()), "");
  EXPECT_EQ(FindOfficeConverter("relative:" + (folder / "plain").string() + ":" +
                                (folder / "bin").string()),
            (folder / "bin" / "libreoffice").string());
  std::filesystem::remove_all(folder);
}

TEST(OfficeConversionTest, AFailingOrMissingConverterSaysWhy) {
  EXPECT_THROW(ConvertWithOffice("/nonexistent/soffice", "x", "a.doc", std::chrono::seconds(5)),
               OfficeConversionError);
  try {
    ConvertWithOffice("/bin/false", "x", "a.doc", std::chrono::seconds(5));
    FAIL() << "no error";
  } catch (const OfficeConversionError& error) {
    EXPECT_STREQ(error.what(), "the converter failed");
  }
  // A converter that succeeds without writing anything.
  try {
    ConvertWithOffice("/bin/true", "x", "a.doc", std::chrono::seconds(5));
    FAIL() << "no error";
  } catch (const OfficeConversionError& error) {
    EXPECT_STREQ(error.what(), "the converter gave no PDF");
  }
}

TEST(OfficeConversionTest, AConverterPastItsTimeIsEndedWithItsHelpers) {
  const std::filesystem::path script = std::filesystem::temp_directory_path() / "qm-office-slow.sh";
  std::ofstream(script) << "#!/bin/sh\nsleep 30 &\nsleep 30\n";
  ::chmod(script.c_str(), 0755);
  const auto start = std::chrono::steady_clock::now();
  try {
    ConvertWithOffice(script.string(), "x", "a.doc", std::chrono::milliseconds(300));
    FAIL() << "no error";
  } catch (const OfficeConversionError& error) {
    EXPECT_STREQ(error.what(), "the converter took longer than 0 seconds");
  }
  // Killed, not waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  std::filesystem::remove(script);
}

TEST(OfficeConversionTest, ConvertsAWordDocumentWhereLibreOfficeIsInstalled) {
  const char* path = std::getenv("PATH");
  const std::string program = FindOfficeConverter(path ? path : "");
  if (program.empty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  // A tiny RTF document: LibreOffice reads it as a Word-processor file.
  const std::string pdf = ConvertWithOffice(program, "{\\rtf1\\ansi Hello from an attachment\\par}",
                                            "note.rtf", kOfficeTimeLimit);
  EXPECT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
}

}  // namespace
}  // namespace qm::linux_platform
