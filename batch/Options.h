// quillmere-batch's command line: the options, their checks and the help text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/Shards.h"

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
  // A share of one job split between tasks; "%i" in the report's name becomes its index.
  std::optional<ShardRequest> shard;
  std::optional<std::string> job_id;  // --job-id: what makes the shards one job
  bool skip_existing = false;         // a message whose PDF exists is not printed again
  bool dry_run = false;               // the share and its PDFs listed, nothing printed
  // --merge-reports OUT: the paths are shards' reports, joined into OUT.
  std::optional<std::string> merge_reports;
  ReportFormat merge_format = ReportFormat::kCsv;
};

// The options, or the reason they are unusable.
struct ParsedOptions {
  Options options;
  std::string error;  // empty when usable
};

// Reads the arguments after the program's name. "--opt VALUE" and "--opt=VALUE" both work;
// after "--" every argument is a path. Without paths (and without --help) it is an error.
ParsedOptions ParseOptions(const std::vector<std::string>& arguments);

// The report's name for a shard: every "%i" replaced by the shard's index.
std::string ShardReportPath(const std::string& report, std::size_t shard_index);

// The report's format by its file's extension (".csv" or ".json", any case).
std::optional<ReportFormat> ReportFormatOf(const std::string& path);

// The most messages in flight at once that --jobs takes.
inline constexpr int kMaxJobs = 64;

std::string HelpText();
// The line that points at --help after a usage error.
inline constexpr const char* kTryHelp = "Try 'quillmere-batch --help' for more information.";

}  // namespace qm::batch
