// quillmere-msgwriter: turns a readable message source into an Outlook message file, so the
// sample messages shipped beside the program are made from text kept in the repository.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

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
  const std::filesystem::path target(argv[2]);
  std::filesystem::path temp = target;
  temp += ".part";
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
    // Written beside the target and renamed, so a failed run leaves no half-written message.
    qm::testing::BuildSampleMessage(source, rtf_to_text).WriteFile(temp, version);
    std::filesystem::rename(temp, target);
  } catch (const std::exception& e) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    std::cerr << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
