// quillmere-batch's command line: the options, their checks and the help text.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qm::batch {

enum class Route { kMail, kConverter };
enum class ReportFormat { kCsv, kJson };

struct Options {
  std::vector<std::string> paths;         // message files and folders, in print order
  std::optional<std::string> pdf_folder;  // --pdf DIR
  std::optional<std::string> printer;     // --printer QUEUE
  Route route = Route::kMail;
  bool join = false;
  std::string extension = "msg";  // --ext: folders give the files matching "*." + extension
  int jobs = 0;                   // messages in flight; 0: one per processor
  std::optional<std::string> report;
  ReportFormat report_format = ReportFormat::kCsv;
  bool quiet = false;
  bool help = false;
  bool version = false;  // --version
};

// The options, or the reason they are unusable.
struct ParsedOptions {
  Options options;
  std::string error;  // empty when usable
};

// Reads the arguments after the program's name. "--opt VALUE" and "--opt=VALUE" both work;
// after "--" every argument is a path. Without paths (and without --help) it is an error.
ParsedOptions ParseOptions(const std::vector<std::string>& arguments);

// The report's format by its file's extension (".csv" or ".json", any case).
std::optional<ReportFormat> ReportFormatOf(const std::string& path);

// The most messages in flight at once that --jobs takes.
inline constexpr int kMaxJobs = 64;

std::string HelpText();
// "quillmere-batch VERSION", what --version prints.
std::string VersionText();
// The line that points at --help after a usage error.
inline constexpr const char* kTryHelp = "Try 'quillmere-batch --help' for more information.";

}  // namespace qm::batch
