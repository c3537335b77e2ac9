// The message-to-RTF conversion (header lines from the transport headers, then the plain text
// of the RTF body) and the MSG2RTF command line around it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "converter/Message.h"
#include "converter/RichText.h"

namespace qm {

inline constexpr std::string_view kUsageText = "Usage: MSG2RTF.exe <msg_file> <output_file>";
inline constexpr std::string_view kHeaderFont = "Times New Roman";
inline constexpr int kHeaderHalfPoints = 22;

// The output document of a message; throws ConvertError (or std::bad_alloc) on failure.
rtf::Document ConvertMessageToDocument(std::span<const std::uint8_t> msg_bytes);
rtf::Document ConvertMessage(const Message& message);
std::string ConvertMessageToRtf(std::span<const std::uint8_t> msg_bytes);

// Converts the file and writes the output atomically: either the complete document appears at
// output_path or nothing does (no temporary file is left behind either). Throws ConvertError on
// failure, also when memory runs out or when output_path names the message file itself.
void ConvertFile(const std::filesystem::path& msg_path, const std::filesystem::path& output_path);

// The command line: returns the process exit code (0 success, 1 usage, 2 failure).
int Msg2RtfMain(int argc, char** argv);

}  // namespace qm
