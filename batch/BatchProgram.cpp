// quillmere-batch's course: options, destination, list, names, run, report, summary.
#include "batch/BatchProgram.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "batch/BatchRun.h"
#include "batch/MergeReports.h"
#include "batch/MessageList.h"
#include "batch/Naming.h"
#include "batch/Progress.h"
#include "batch/Report.h"
#include "common/PathRoutines.h"
#include "forms/ErrorReport.h"
#include "platform/PdfWriterPrinter.h"

namespace qm::batch {

namespace {

constexpr const char* kPrefix = "quillmere-batch: ";

// Where the printouts go: a folder of PDFs, or a CUPS queue.
struct Target {
  std::optional<std::string> pdf_folder;
  std::string queue;
};

int UsageError(Console& console, const std::string& text) {
  console.Error(kPrefix + text);
  console.Error(kTryHelp);
  return kExitUsage;
}

// The queue asked for or the user's default printer; the built-in PDF writer printer writes
// into its own folder. Nothing when there is no such printer, or no print server to print on
// (said on the console): a server that cannot be reached is found out once, here, rather than
// by every message after waiting for it.
std::optional<Target> ChooseTarget(const Options& options, BatchHost& host) {
  Console& console = host.Output();
  Target target;
  if (options.pdf_folder) {
    target.pdf_folder = host.AbsolutePath(*options.pdf_folder);
    return target;
  }
  auto server_problem = [&] {
    const std::string problem = host.PrintServerProblem();
    if (!problem.empty()) console.Error(kPrefix + DisplayPath(problem));
    return !problem.empty();
  };
  Printers& printers = host.Services().printers;
  std::string printer;
  try {
    if (options.printer) {
      // The built-in printer needs no server; any other name does before it can be looked up.
      if (*options.printer != kPdfWriterPrinterName && server_problem()) return std::nullopt;
      const std::vector<std::string> installed = printers.InstalledPrinters();
      if (std::find(installed.begin(), installed.end(), *options.printer) == installed.end()) {
        console.Error(kPrefix + std::string("there is no printer named '") +
                      DisplayPath(*options.printer) + "'");
        return std::nullopt;
      }
      printer = *options.printer;
    } else {
      printer = printers.DefaultPrinterName();
      if (printer != kPdfWriterPrinterName && server_problem()) return std::nullopt;
    }
  } catch (const Failure& failure) {
    console.Error(kPrefix + std::string("cannot find the printers: ") + failure.Description());
    return std::nullopt;
  }
  if (printer == kPdfWriterPrinterName) {
    target.pdf_folder = host.PdfWriterFolder();
  } else {
    target.queue = printer;
  }
  return target;
}

// How often a run that waits for its PDF folder asks for it again.
constexpr double kWaitSeconds = 0.5;

// The PDF folder made, checked and claimed, and the report's place checked, before any message
// is read: one error for what cannot be, rather than a failure for every message. The shards
// of one job share the folder (`shared_job`, empty for a run of its own). The exit status when
// the run cannot go on; `claim` then holds the folder.
std::optional<int> PrepareOutputs(const Options& options, const Target& target,
                                  const std::string& shared_job, BatchHost& host,
                                  FolderClaim& claim) {
  Console& console = host.Output();
  if (target.pdf_folder) {
    const std::string& folder = *target.pdf_folder;
    try {
      host.PrepareFolder(folder);
      claim = host.ClaimFolder(folder, shared_job);
      bool said = false;
      while (!claim.hold) {
        const std::string held = "the PDF folder " + DisplayPath(folder) +
                                 " is in use by another run (" + DisplayPath(claim.holder) + ")";
        if (!options.wait) {
          console.Error(kPrefix + held + "; --wait waits for it");
          return kExitUsage;
        }
        if (!said && !options.quiet) console.Note(kPrefix + held + "; waiting for it");
        said = true;
        if (host.Interrupted()) {
          console.Error(kPrefix + std::string("stopped while waiting for the PDF folder; "
                                              "nothing printed"));
          return kExitInterrupted;
        }
        host.Sleep(kWaitSeconds);
        claim = host.ClaimFolder(folder, shared_job);
      }
    } catch (const Failure& failure) {
      console.Error(kPrefix + DisplayPath(failure.Description()));
      return kExitUsage;
    }
  }
  if (options.report) {
    try {
      host.CheckReport(*options.report);
    } catch (const Failure& failure) {
      console.Error(kPrefix + std::string("cannot write the report: ") +
                    DisplayPath(failure.Description()));
      return kExitUsage;
    }
  }
  if (options.merge) {
    try {
      host.CheckReport(*options.merge);
    } catch (const Failure& failure) {
      console.Error(kPrefix + std::string("cannot write the merged PDF: ") +
                    DisplayPath(failure.Description()));
      return kExitUsage;
    }
  }
  return std::nullopt;
}

// Puts the printed messages' PDFs of `result`, in list order, into the one PDF `output`; the
// rows then name it. When it cannot be written, no message counts as printed.
void Merge(RunResult& result, const std::string& output, BatchHost& host, char separator) {
  std::vector<BatchHost::MergeInput> parts;
  for (const Row& row : result.rows) {
    if (row.result == Result::kPrinted)
      parts.push_back({row.output, GetFileName(row.path, separator)});
  }
  if (parts.empty()) return;
  std::string reason;
  try {
    host.MergePdfs(parts, output);
  } catch (const Failure& failure) {
    reason = "not printed: the merged PDF cannot be written: " + failure.Description();
    host.Output().Error(kPrefix + std::string("cannot write the merged PDF: ") +
                        DisplayPath(failure.Description()));
  }
  for (Row& row : result.rows) {
    if (row.result != Result::kPrinted) continue;
    if (reason.empty()) {
      row.output = output;
    } else {
      row.result = Result::kFailed;
      row.reason = reason;
      row.output.clear();
      --result.printed;
      ++result.failed;
    }
  }
}

// --merge-reports: the shards' reports joined in list order, and the job summed up.
int MergeReports(const Options& options, BatchHost& host) {
  Console& console = host.Output();
  std::vector<std::vector<Row>> reports;
  for (const std::string& path : options.paths) {
    const std::optional<ReportFormat> format = ReportFormatOf(path);
    if (!format) return UsageError(console, "a report's name ends in .csv or .json: " + path);
    try {
      reports.push_back(ParseReport(host.ReadReport(path), *format));
    } catch (const Failure& failure) {
      console.Error(kPrefix + std::string("cannot read the report: ") +
                    DisplayPath(failure.Description()));
      return kExitUsage;
    } catch (const std::runtime_error& error) {
      console.Error(kPrefix + DisplayPath(path) +
                    ": not a report of quillmere-batch: " + error.what());
      return kExitUsage;
    }
  }
  const MergedJob job = MergeRows(reports);
  int status = job.failed > 0 || job.skipped > job.already_done || !job.problems.empty() ? 1 : 0;
  try {
    host.WriteReport(*options.merge_reports, ReportText(job.rows, options.merge_format));
  } catch (const Failure& failure) {
    console.Error(kPrefix + std::string("cannot write the report: ") +
                  DisplayPath(failure.Description()));
    status = 1;
  }
  for (const std::string& problem : job.problems)
    console.Error(kPrefix + std::string("the job is not complete: ") + problem);
  if (!options.quiet) console.Note(MergedSummary(job));
  return status;
}

// The messages of this task's share, by their place in the whole list.
std::vector<std::size_t> ShareOf(const std::vector<std::string>& messages, const Shard& shard,
                                 BatchHost& host) {
  std::vector<std::size_t> share;
  if (shard.count <= 1) {
    share.resize(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i)
      share[i] = i;
    return share;
  }
  std::vector<std::uint64_t> sizes;
  sizes.reserve(messages.size());
  for (const std::string& message : messages)
    sizes.push_back(host.FileSize(message));
  const std::vector<std::size_t> shard_of = AssignShards(sizes, shard.count);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (shard_of[i] == shard.index) share.push_back(i);
  }
  return share;
}

}  // namespace

int RunBatchProgram(const std::vector<std::string>& arguments, BatchHost& host) {
  Console& console = host.Output();
  const ParsedOptions parsed = ParseOptions(arguments);
  if (!parsed.error.empty()) return UsageError(console, parsed.error);
  const Options& options = parsed.options;
  if (options.help) {
    console.Line(HelpText());
    return 0;
  }
  if (options.version) {
    console.Line(VersionText());
    return 0;
  }
  if (options.merge_reports) return MergeReports(options, host);
  Shard shard;
  if (options.shard) {
    std::string error;
    const std::optional<Shard> resolved = ResolveShard(
        *options.shard, [&host](const std::string& name) { return host.Environment(name); }, error);
    if (!resolved) return UsageError(console, error);
    shard = *resolved;
  }

  const Platform& services = host.Services();
  // A merge prints every message to a PDF of its own in a private folder first.
  std::string merge_folder;
  std::optional<Target> target;
  if (options.merge) {
    try {
      merge_folder = services.files.CreatePrivateFolder("quillmere-merge");
    } catch (const Failure& failure) {
      console.Error(kPrefix + std::string("cannot make a folder for the merge: ") +
                    failure.Description());
      return kExitUsage;
    }
    target = Target{merge_folder, {}};
  } else {
    target = ChooseTarget(options, host);
  }
  if (!target) return kExitUsage;
  struct RemoveFolder {
    const Platform& services;
    const std::string& folder;
    ~RemoveFolder() {
      if (!folder.empty()) services.files.RemoveTree(folder);
    }
  } remove_merge_folder{services, merge_folder};

  ConsoleUserInterface ui(console, [&host] { return host.Interrupted(); });
  const Platform walk{ui,
                      services.clock,
                      services.settings,
                      services.registry,
                      services.printers,
                      services.processes,
                      services.shell,
                      services.automation,
                      services.files,
                      services.skin};
  std::vector<std::string> messages;
  try {
    messages = CollectMessages(walk, options.paths, options.extension);
  } catch (const Interruption&) {
    console.Error(kPrefix + std::string("stopped while looking for messages; nothing printed"));
    return kExitInterrupted;
  }
  if (messages.empty()) {
    console.Error(kPrefix +
                  std::string("nothing to print: no message files found (a folder's "
                              "files must match *.") +
                  options.extension + ")");
    return kExitUsage;
  }

  const char separator = services.files.Separator();
  // A message whose name leaves nothing for its PDF's name is named after the time; every task
  // of a job, and a task started again, must give it the same name.
  const bool resumable = options.shard || options.skip_existing;
  const LocalDateTime now = resumable ? LocalDateTime{} : services.clock.Now();
  // Named over the whole list, so that a shard writes exactly the names a whole run writes.
  const std::vector<Destination> all_destinations =
      options.join ? std::vector<Destination>{JoinedDestination(target->pdf_folder, separator, now)}
                   : DecideDestinations(messages, target->pdf_folder, separator, now);

  std::vector<std::string> absolute_paths;
  for (const std::string& path : options.paths)
    absolute_paths.push_back(host.AbsolutePath(path));
  const std::optional<std::string> job_id =
      options.job_id ? options.job_id : host.Environment("SLURM_ARRAY_JOB_ID");
  const std::string job_key =
      JobKey(job_id, shard.count, target->pdf_folder.value_or(target->queue), absolute_paths);

  // This task's share, without what an earlier run of the job printed already.
  std::vector<Row> done_before;
  std::vector<std::size_t> to_print;
  for (const std::size_t i : ShareOf(messages, shard, host)) {
    const std::string& pdf = options.join ? std::string() : all_destinations[i].pdf;
    if (options.skip_existing && !pdf.empty() && services.files.OpenExisting(pdf)) {
      Row row;
      row.path = messages[i];
      row.result = Result::kSkipped;
      row.output = pdf;
      row.reason = kPdfExistsReason;
      row.index = i;
      done_before.push_back(std::move(row));
    } else {
      to_print.push_back(i);
    }
  }
  if (options.dry_run) {
    for (const std::size_t i : to_print) {
      const Destination& destination = all_destinations[options.join ? 0 : i];
      console.Line(std::to_string(i) + '\t' + DisplayPath(messages[i]) + '\t' +
                   DisplayPath(destination.pdf.empty() ? target->queue : destination.pdf));
    }
    return 0;
  }
  FolderClaim claim;
  if (const std::optional<int> status =
          PrepareOutputs(options, *target, options.shard ? job_key : std::string(), host, claim))
    return *status;
  if (target->pdf_folder) host.PrepareOutputFolder(*target->pdf_folder, job_key);
  std::vector<std::string> share_messages;
  std::vector<Destination> destinations;
  for (const std::size_t i : to_print) {
    share_messages.push_back(messages[i]);
    if (!options.join) destinations.push_back(all_destinations[i]);
  }
  if (options.join) destinations = all_destinations;

  // The mail route's pages spend much of their time waiting for the engine's processes: two
  // of them per processor keep the processors busy.
  const unsigned per_processor = options.route == Route::kMail ? 2 : 1;
  const std::size_t jobs = options.jobs > 0 ? static_cast<std::size_t>(options.jobs)
                                            : per_processor * std::max(1u, host.Processors());
  host.LimitPages(options.max_pages, options.page_seconds);
  MessagePrinter& printer =
      host.MakePrinter(options.route, target->queue, jobs, options.attachments);
  RunSettings settings;
  settings.in_flight = 8 * jobs;
  settings.in_list_order = !target->queue.empty();
  settings.join = options.join;
  settings.display = options.quiet          ? Display::kQuiet
                     : console.IsTerminal() ? Display::kProgressBar
                                            : Display::kLines;
  settings.printer = target->queue;
  settings.print0 = options.print0;
  settings.separator = separator;
  RunResult result = RunBatch(share_messages, destinations, settings,
                              RunContext{printer, console, [&host] { return host.Seconds(); },
                                         [&host] { return host.Interrupted(); }});
  // What was printed before a stop is merged too, as separate PDFs would stay.
  if (options.merge) Merge(result, host.AbsolutePath(*options.merge), host, separator);

  int status = ExitCodeOf(result);
  // The share's rows in list order, each saying where in the job it belongs.
  std::vector<Row> rows = std::move(done_before);
  for (std::size_t k = 0; k < result.rows.size(); ++k) {
    result.rows[k].index = to_print[k];
    rows.push_back(std::move(result.rows[k]));
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.index < b.index; });
  const std::string host_name = host.HostName();
  for (Row& row : rows) {
    row.shard = ShardName(shard);
    row.host = host_name;
  }
  if (options.report) {
    const std::string report = ShardReportPath(*options.report, shard.index);
    try {
      host.WriteReport(report, ReportText(rows, options.report_format));
    } catch (const Failure& failure) {
      console.Error(kPrefix + std::string("cannot write the report: ") +
                    DisplayPath(failure.Description()));
      status = std::max(status, 1);
    }
  }
  if (settings.display != Display::kQuiet) {
    console.Note(SummaryLine(result.printed, result.failed, result.skipped, result.seconds,
                             rows.size() - result.rows.size()));
  }
  if (result.interrupted) console.Error(kPrefix + std::string("stopped by Ctrl-C"));
  return status;
}

}  // namespace qm::batch
