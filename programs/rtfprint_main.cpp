// quillmere-rtfprint: prints an RTF file on the default printer and exits; the print
// program the converter route starts ("/p FILE" as the word processor's print command).
#include <QApplication>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "adapters/linux/CupsPrinters.h"
#include "adapters/linux/FileRegistry.h"
#include "adapters/linux/LinuxFileSystem.h"
#include "adapters/qt/PrintLayer.h"
#include "common/PathRoutines.h"
#include "converter/ConvertError.h"
#include "converter/RtfReader.h"

namespace {

constexpr const char* kUsage = "Usage: quillmere-rtfprint /p <rtf_file>";

int Fail(const std::string& text) {
  std::cerr << "quillmere-rtfprint: " << text << "\n";
  return 1;
}

// Reads the whole file into `text`; only a regular file is read (a folder, a FIFO or a
// device is not a document, and opening a FIFO would wait for a writer). Returns why it could
// not, or the empty text.
std::string ReadRegularFile(const std::string& path, std::string& text) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return "it is a folder";
  if (!S_ISREG(info.st_mode)) return "it is not a regular file";
  // Non-blocking, for a FIFO put at the name after the look; checked again once open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  std::string why;
  if (::fstat(fd, &info) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    why = "it is not a regular file";
  } else {
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) why = std::strerror(errno);
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  return why;
}

}  // namespace

int main(int argc, char** argv) {
  // It never shows a window: no display is needed, only fonts.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::cout << "quillmere-rtfprint " QUILLMERE_VERSION "\n";
    return 0;
  }
  if (argc != 3 || (std::string(argv[1]) != "/p" && std::string(argv[1]) != "-p")) {
    std::cerr << kUsage << "\n";
    return 2;
  }
  const std::string path = argv[2];
  std::string text;
  if (std::string why = ReadRegularFile(path, text); !why.empty()) {
    return Fail("cannot read " + path + ": " + why);
  }
  QApplication app(argc, argv);

  try {
    const qm::rtf::Document document = qm::rtf::ReadRtf(text);
    qm::linux_platform::FileRegistry registry(
        qm::linux_platform::FileRegistry::DefaultPath(),
        qm::linux_platform::LinuxFileSystem::ExecutableFolder());
    qm::linux_platform::CupsPrinters printers(registry);
    // The job is titled after the file, as a word processor titles it.
    const std::string title = qm::RemoveExtension(qm::GetFileName(path, '/'));
    qm::qt::PrintRichText(document, title, printers, registry);
  } catch (const qm::ConvertError& error) {
    return Fail(path + " is not a readable RTF document: " + error.what());
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  return 0;
}
