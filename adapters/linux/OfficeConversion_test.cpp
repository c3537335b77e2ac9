/*
 * Tests the conversion adapter with small shell scripts passed as the program, and, where
 * LibreOffice is installed, with LibreOffice itself. A Listener on the loopback address shows
 * whether a converter reached the network. The scripts learn the output folder from the "--outdir"
 * argument. They write to "attachment.pdf" there, because the input is always named "attachment."
 * plus its extension.
 */
#include "adapters/linux/OfficeConversion.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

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
  // The paths are only strings here: OfficeArguments makes nothing, so no folder under /tmp/q need
  // exist.
  EXPECT_EQ(
      OfficeArguments("/usr/bin/soffice", "/tmp/q/profile", "/tmp/q/attachment.docx", "/tmp/q/out"),
      expected);
}

TEST(OfficeConversionTest, InputNameNeverComesFromTheSender) {
  // Only the text after the last dot counts. "--outdir=.docx" keeps "docx", but "../../etc/passwd"
  // gives "/etc/passwd" and "letter.d/oc" gives "d/oc", which have slashes. "verylongextension"
  // has 17 characters, over the limit of 8, and "trailing." leaves an empty extension.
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
  // An empty PATH is one empty entry, which is skipped, so both names come back with nothing.
  EXPECT_EQ(FindOfficeConverter(""), "");
  EXPECT_EQ(FindOfficeConverter((folder / "plain").string()), "");
  // "relative" is skipped for not starting with '/'. "plain/soffice" exists but has no execute
  // permission. "soffice" is sought in every entry before "libreoffice", so the result is
  // "bin/libreoffice".
  EXPECT_EQ(FindOfficeConverter("relative:" + (folder / "plain").string() + ":" +
                                (folder / "bin").string()),
            (folder / "bin" / "libreoffice").string());
  std::filesystem::remove_all(folder);
}

TEST(OfficeConversionTest, AFailingOrMissingConverterSaysWhy) {
  // This throws either way: execve fails, or, where no network namespace can be made, the cut-off
  // fails first.
  EXPECT_THROW(ConvertWithOffice("/nonexistent/soffice", "x", "a.doc", std::chrono::seconds(5)),
               OfficeConversionError);
  try {
    // /bin/false exits with status 1, and any status but 0 is a failure.
    ConvertWithOffice("/bin/false", "x", "a.doc", std::chrono::seconds(5));
    FAIL() << "no error";
  } catch (const OfficeConversionError& error) {
    EXPECT_STREQ(error.what(), "the converter failed");
  }
  // A converter that succeeds without writing anything.
  try {
    // An exit status of 0 is not enough: the PDF must exist in the output folder, and
    // fs::file_size fails when it does not.
    ConvertWithOffice("/bin/true", "x", "a.doc", std::chrono::seconds(5));
    FAIL() << "no error";
  } catch (const OfficeConversionError& error) {
    EXPECT_STREQ(error.what(), "the converter gave no PDF");
  }
}

TEST(OfficeConversionTest, AConverterPastItsTimeIsEndedWithItsHelpers) {
  const std::filesystem::path script = std::filesystem::temp_directory_path() / "qm-office-slow.sh";
  // The background sleep shares the script's process group. KillGroup ends it with the script, so
  // no sleep is left running for 30 seconds.
  std::ofstream(script) << "#!/bin/sh\nsleep 30 &\nsleep 30\n";
  ::chmod(script.c_str(), 0755);
  const auto start = std::chrono::steady_clock::now();
  try {
    ConvertWithOffice(script.string(), "x", "a.doc", std::chrono::milliseconds(300));
    FAIL() << "no error";
  } catch (const OfficeConversionError& error) {
    // The message counts whole seconds: 300 / 1000 is 0.
    EXPECT_STREQ(error.what(), "the converter took longer than 0 seconds");
  }
  // Killed, not waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  std::filesystem::remove(script);
}

// A TCP port on the loopback address that counts who connects to it, unanswered.
class Listener {
 public:
  // The address is zeroed, so its port is 0 and the kernel picks a free one; getsockname reads
  // that port back.
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("no listening socket");
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd_); }
  int Port() const { return port_; }
  // Whether anything has connected so far.
  bool Reached() const {
    pollfd waiting{fd_, POLLIN, 0};
    // Nothing accepts, so a connection that arrives stays queued and keeps the socket readable. A
    // zero timeout makes this a check, not a wait.
    return ::poll(&waiting, 1, 0) > 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(OfficeConversionTest, TheConverterRunsWithoutNetwork) {
  Listener listener;
  // A converter that tries the loopback address and says in its PDF whether it got through.
  const std::filesystem::path script = std::filesystem::temp_directory_path() / "qm-office-net.sh";
  // The loop stops with one argument left, the input, and leaves `out` as the word after --outdir.
  // Bash's /dev/tcp opens a real TCP connection to the listener's port.
  std::ofstream(script) << "#!/bin/bash\n"
                           "while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
                           "if exec 3<>/dev/tcp/127.0.0.1/"
                        << listener.Port()
                        << "; then r=online; else r=offline; fi 2>/dev/null\n"
                           "printf '%%PDF-1.4 %s' \"$r\" > \"$out/attachment.pdf\"\n";
  ::chmod(script.c_str(), 0755);
  std::string pdf;
  try {
    // Either outcome passes: a PDF that says offline, or the cut-off error. A conversion that ran
    // with network would show in both the PDF and the listener.
    pdf = ConvertWithOffice(script.string(), "x", "a.doc", std::chrono::seconds(20));
  } catch (const OfficeConversionError& error) {
    // Where no network namespace can be made, nothing is converted.
    EXPECT_EQ(
        std::string(error.what()).rfind("the converter cannot be cut off from the network", 0), 0u)
        << error.what();
  }
  std::filesystem::remove(script);
  if (!pdf.empty()) {
    EXPECT_EQ(pdf, "%PDF-1.4 offline");
  }
  // Checked also when the conversion was refused, so nothing ran with network before the refusal.
  EXPECT_FALSE(listener.Reached());
}

TEST(OfficeConversionTest, ConvertsAWordDocumentWhereLibreOfficeIsInstalled) {
  const char* path = std::getenv("PATH");
  const std::string program = FindOfficeConverter(path ? path : "");
  if (program.empty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  Listener listener;
  // A tiny flat OpenDocument text whose picture is linked, not stored: it is not fetched.
  const std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
      "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
      "xmlns:xlink=\"http://www.w3.org/1999/xlink\" office:version=\"1.2\" "
      "office:mimetype=\"application/vnd.oasis.opendocument.text\">"
      "<office:body><office:text><text:p>Hello from an attachment</text:p><text:p>"
      "<draw:frame svg:width=\"2cm\" svg:height=\"2cm\"><draw:image xlink:type=\"simple\" "
      "xlink:show=\"embed\" xlink:actuate=\"onLoad\" xlink:href=\"http://127.0.0.1:" +
      std::to_string(listener.Port()) +
      "/tracker.png\"/></draw:frame></text:p></office:text></office:body></office:document>\n";
  std::string pdf;
  try {
    // "note.fodt" becomes "attachment.fodt", so LibreOffice reads it as flat OpenDocument text and
    // writes "attachment.pdf".
    pdf = ConvertWithOffice(program, document, "note.fodt", std::chrono::seconds(60));
  } catch (const OfficeConversionError& error) {
    // Only the cut-off error skips the test; any other failure of LibreOffice fails it.
    if (std::string(error.what()).rfind("the converter cannot be cut off", 0) == 0)
      GTEST_SKIP() << "this system lets no process make a network namespace: " << error.what();
    FAIL() << error.what();
  }
  EXPECT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
  // A PDF ends with "%%EOF", possibly followed by a line end, so the search starts 16 bytes before
  // the end.
  EXPECT_NE(pdf.find("%%EOF", pdf.size() - 16), std::string::npos);
  // The picture's link points at the listener, so a fetch would have queued a connection.
  EXPECT_FALSE(listener.Reached());
  // And an RTF document, as a Word processor reads it.
  EXPECT_EQ(ConvertWithOffice(program, "{\\rtf1\\ansi Hello\\par}", "note.rtf", kOfficeTimeLimit)
                .compare(0, 5, "%PDF-"),
            0);
}

}  // namespace
}  // namespace qm::linux_platform
