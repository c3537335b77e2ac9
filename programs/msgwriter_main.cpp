// quillmere-msgwriter: turns a readable message source into an Outlook message file, so the
// sample messages shipped beside the program are made from text kept in the repository.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>
#include <vector>

#include "adapters/files/AtomicFile.h"
#include "converter/RtfReader.h"
#include "msgwriter/SampleSource.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::cout << "quillmere-msgwriter " QUILLMERE_VERSION "\n";
    return 0;
  }
  if (argc < 3) {
    std::cerr << "Usage: quillmere-msgwriter <source.txt> <output.msg> [3|4]\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    const qm::testing::SampleSource source = qm::testing::ParseSampleSource(text.str());
    const std::function<std::string(std::string_view)> rtf_to_text = [](std::string_view rtf) {
      return qm::rtf::RtfToText(rtf);
    };
    const int version = argc > 3 ? std::stoi(argv[3]) : 3;
    const std::vector<std::uint8_t> bytes =
        qm::testing::BuildSampleMessage(source, rtf_to_text).Build(version);
    // Whole or not at all, so a failed run leaves no half-written message.
    qm::WriteFileAtomically(
        argv[2], std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0644);
  } catch (const std::exception& e) {
    std::cerr << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
