// MSG2RTF: the message read in place, converted, and the RTF written beside its final name
// and renamed over it.
#include "programs/Msg2Rtf.h"

#include <exception>
#include <iostream>
#include <new>
#include <string_view>

#include "adapters/files/MessageFiles.h"
#include "converter/ConvertError.h"
#include "converter/Converter.h"
#include "converter/Message.h"

namespace qm {

void ConvertFile(const std::filesystem::path& msg_path, const std::filesystem::path& output_path) {
  try {
    ConvertedMessage converted;
    {
      // Only the header, the tables, the directory and the two streams needed are read; the
      // file is closed with the message here.
      const auto file = MessageFile::Open(msg_path);
      if (file->IsSameFile(output_path))
        throw ConvertError("The output file \"" + output_path.string() +
                           "\" is the message file itself");
      converted = PrepareConversion(Message::Load(file));
    }
    OutputFile output(output_path);
    WriteConversion(converted, [&output](std::string_view piece) { output.Write(piece); });
    output.Commit();
  } catch (const std::bad_alloc&) {
    // Only a damaged file declares more than memory holds: real messages are far smaller.
    throw ConvertError(kNeedsTooMuchMemoryText);
  }
}

int Msg2RtfMain(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::cout << "MSG2RTF " QUILLMERE_VERSION "\n" << std::flush;
    return 0;
  }
  if (argc < 3) {
    std::cout << kUsageText << '\n' << std::flush;
    return 1;
  }
  try {
    ConvertFile(std::filesystem::path(argv[1]), std::filesystem::path(argv[2]));
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
  } catch (...) {
    std::cerr << "Unknown failure\n";
  }
  return 2;
}

}  // namespace qm
