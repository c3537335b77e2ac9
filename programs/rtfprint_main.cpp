// quillmere-rtfprint: prints an RTF file on the default printer and exits; the print
// program the converter route starts ("/p FILE" as the word processor's print command).
#include <QApplication>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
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

}  // namespace

int main(int argc, char** argv) {
  // It never shows a window: no display is needed, only fonts.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (argc != 3 || (std::string(argv[1]) != "/p" && std::string(argv[1]) != "-p")) {
    std::cerr << kUsage << "\n";
    return 2;
  }
  QApplication app(argc, argv);
  const std::string path = argv[2];

  std::ifstream file(path, std::ios::binary);
  if (!file) return Fail("cannot read " + path);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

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
