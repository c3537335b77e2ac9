// MSG2RTF's command line: one message file converted to an RTF file that appears whole or not
// at all.
#pragma once

#include <filesystem>
#include <string_view>

namespace qm {

inline constexpr std::string_view kUsageText = "Usage: MSG2RTF.exe <msg_file> <output_file>";

// Converts the file and writes the output atomically: either the complete document appears at
// output_path or nothing does (no temporary file is left behind either). Throws ConvertError on
// failure, also when memory runs out or when output_path names the message file itself.
void ConvertFile(const std::filesystem::path& msg_path, const std::filesystem::path& output_path);

// The command line: returns the process exit code (0 success, 1 usage, 2 failure).
int Msg2RtfMain(int argc, char** argv);

}  // namespace qm
