// quillmere-batch's command line: the options, their checks and the help text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/Shards.h"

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
  int max_pages = 500;            // --max-pages: the most sheets one message may print
  int page_seconds = 30;          // --page-time: seconds a printout may take per MB, at least
  std::optional<std::string> report;
  ReportFormat report_format = ReportFormat::kCsv;
  bool wait = false;    // for another run that holds the PDF folder
  bool print0 = false;  // the PDFs written on standard output, each followed by a NUL
  bool quiet = false;
  bool help = false;
  // A share of one job split between tasks; "%i" in the report's name becomes its index.
  std::optional<ShardRequest> shard;
  std::optional<std::string> job_id;  // --job-id: what makes the shards one job
  bool skip_existing = false;         // a message whose PDF exists is not printed again
  bool dry_run = false;               // the share and its PDFs listed, nothing printed
  // --merge-reports OUT: the paths are shards' reports, joined into OUT.
  std::optional<std::string> merge_reports;
  ReportFormat merge_format = ReportFormat::kCsv;
  bool version = false;  // --version
};

// The options, or the reason they are unusable.
struct ParsedOptions {
  Options options;
  std::string error;  // empty when usable
};

// Reads the arguments after the program's name as getopt_long does (without reordering them):
// "--opt VALUE", "--opt=VALUE", a long name cut short while unambiguous, short options combined
// ("-qj2", "-j 2"); after "--" every argument is a path, and so is a lone "-". Without paths (and
// without --help) it is an error.
ParsedOptions ParseOptions(const std::vector<std::string>& arguments);

// The report's name for a shard: every "%i" replaced by the shard's index.
std::string ShardReportPath(const std::string& report, std::size_t shard_index);

// The report's format by its file's extension (".csv" or ".json", any case).
std::optional<ReportFormat> ReportFormatOf(const std::string& path);

// The most messages in flight at once that --jobs takes.
inline constexpr int kMaxJobs = 64;
// The largest page limit --max-pages takes.
inline constexpr int kMaxPageLimit = 100000;
// The longest time per megabyte --page-time takes, in seconds.
inline constexpr int kMaxPageSeconds = 3600;

std::string HelpText();
// "quillmere-batch VERSION", what --version prints.
std::string VersionText();
// The line that points at --help after a usage error.
inline constexpr const char* kTryHelp = "Try 'quillmere-batch --help' for more information.";

}  // namespace qm::batch
