// The route without the mail application, the names of its files and its command lines.
#pragma once

#include <string>

namespace qm {

class PrintRun;

// The route, entered from Start Printing at its first line.
void RunConverterRoute(PrintRun& run);

// The converter's file name inside the run's private folder.
inline constexpr const char* kConverterFileName = "MSG2RTF";
// Prefix of the run's private folder under the temporary folder.
inline constexpr const char* kRunFolderPrefix = "quillmere-run-";

// "converter" "message" "rtf", each quoted so that the split gives them back unchanged.
std::string ConverterCommandLine(const std::string& converter, const std::string& message_path,
                                 const std::string& rtf_path);
// The print program's command as registered, unchanged, then " /p " and the quoted RTF path.
std::string PrintCommandLine(const std::string& print_program, const std::string& rtf_path);

}  // namespace qm
