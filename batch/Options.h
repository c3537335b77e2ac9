// quillmere-batch's command line: the options, their checks and the help text.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qm::batch {

enum class Route { kMail, kConverter };
enum class ReportFormat { kCsv, kJson };
// What a message's PDF does with its attachments: names them in the header, or also carries them
// inside, or also prints them after the message's pages, or both.
enum class AttachmentMode { kList, kEmbed, kPrint, kAll };

inline bool EmbedsAttachments(AttachmentMode mode) {
  return mode == AttachmentMode::kEmbed || mode == AttachmentMode::kAll;
}
inline bool PrintsAttachments(AttachmentMode mode) {
  return mode == AttachmentMode::kPrint || mode == AttachmentMode::kAll;
}

struct Options {
  std::vector<std::string> paths;         // message files and folders, in print order
  std::optional<std::string> pdf_folder;  // --pdf DIR
  std::optional<std::string> printer;     // --printer QUEUE
  std::optional<std::string> merge;       // --merge FILE: every printout in one PDF
  Route route = Route::kMail;
  bool join = false;
  AttachmentMode attachments = AttachmentMode::kList;
  std::string extension = "msg";  // --ext: folders give the files matching "*." + extension
  int jobs = 0;                   // messages in flight; 0: one per processor
  std::optional<std::string> report;
  ReportFormat report_format = ReportFormat::kCsv;
  bool quiet = false;
  bool help = false;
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
// The line that points at --help after a usage error.
inline constexpr const char* kTryHelp = "Try 'quillmere-batch --help' for more information.";

}  // namespace qm::batch
