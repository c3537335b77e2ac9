// Office and OpenDocument files converted to PDF by LibreOffice, when it is installed: started
// directly (never through a shell) without network, with a profile of its own in a private
// folder, its input and output in that folder under fixed names, and killed with its helpers
// when it takes too long.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qm::linux_platform {

// A conversion that gave no PDF; what() says why, as a notice sheet gives it.
class OfficeConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The LibreOffice program on `search_path` (a PATH value): "soffice", else "libreoffice",
// the first executable found; "" when there is none.
std::string FindOfficeConverter(std::string_view search_path);

// The arguments (the program's name first) that convert `input` to a PDF in `output_folder`,
// with the profile kept in `profile_folder` and nothing shown or restored.
std::vector<std::string> OfficeArguments(const std::string& program,
                                         const std::string& profile_folder,
                                         const std::string& input,
                                         const std::string& output_folder);

// The input's name in the private folder: "attachment." and the file name's extension when it
// is a plain one (letters and digits, at most 8), else no extension. Never a name of the
// sender's choosing: it could read as an option or leave the folder.
std::string OfficeInputName(std::string_view file_name);

// Converts `data` (an attachment named `file_name`) with `program` to PDF bytes, `program`
// running in a network namespace of its own (no network at all: a document's linked pictures
// and data are not fetched). Raises OfficeConversionError when the program fails, gives
// nothing, or runs past `limit`, and when it cannot be cut off from the network (where this
// system lets no process make a network namespace): then nothing is converted.
std::string ConvertWithOffice(const std::string& program, std::string_view data,
                              std::string_view file_name, std::chrono::milliseconds limit);

inline constexpr std::chrono::milliseconds kOfficeTimeLimit{120000};
// A converted PDF larger than this is not read.
inline constexpr std::size_t kMaxOfficePdfBytes = 256u << 20;

}  // namespace qm::linux_platform
