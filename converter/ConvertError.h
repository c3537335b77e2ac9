// The one failure type of the converter library: every malformed input ends in a ConvertError
// whose text says what was wrong, so callers need a single catch.
#pragma once

#include <stdexcept>
#include <string>

namespace qm {

struct ConvertError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A file that could not be opened or created. error_number is the system's error number, 0
// when the file is of the wrong kind (a folder, a FIFO, a device).
struct FileError : ConvertError {
  FileError(const std::string& what, int number) : ConvertError(what), error_number(number) {}
  int error_number;
};

// Failure texts shared by the converter and its callers; each text lives only here.
inline constexpr const char* kNotCompoundFileText = "The provided stream is not a valid IStorage";
inline constexpr const char* kUnsupportedTypeText =
    "MAPI property has an unsupported type and can not be retrieved.";
inline constexpr const char* kInvalidRtfHeaderText = "Invalid compressed-RTF header";
inline constexpr const char* kRtfSizeMismatchText = "compressed-RTF data size mismatch";
inline constexpr const char* kRtfCrcFailedText = "compressed-RTF CRC32 failed";
inline constexpr const char* kUnknownCompressionPrefix = "Unknown compression type (magic number ";
inline constexpr const char* kUnknownCompressionSuffix = ")";
inline constexpr const char* kNeedsTooMuchMemoryText =
    "The message file is damaged: reading it needs more memory than is available";

}  // namespace qm
