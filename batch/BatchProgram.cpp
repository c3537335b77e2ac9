// quillmere-batch's course: options, destination, list, names, run, report, summary.
#include "batch/BatchProgram.h"

#include <algorithm>
#include <optional>

#include "batch/BatchRun.h"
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
// into its own folder. Nothing when there is no such printer (said on the console).
std::optional<Target> ChooseTarget(const Options& options, BatchHost& host) {
  Console& console = host.Output();
  Target target;
  if (options.pdf_folder) {
    target.pdf_folder = host.AbsolutePath(*options.pdf_folder);
    return target;
  }
  Printers& printers = host.Services().printers;
  std::string printer;
  try {
    if (options.printer) {
      const std::vector<std::string> installed = printers.InstalledPrinters();
      if (std::find(installed.begin(), installed.end(), *options.printer) == installed.end()) {
        console.Error(kPrefix + std::string("there is no printer named '") + *options.printer +
                      "'");
        return std::nullopt;
      }
      printer = *options.printer;
    } else {
      printer = printers.DefaultPrinterName();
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

// Puts the printed messages' PDFs of `result`, in list order, into the one PDF `output`; the
// rows then name it. When it cannot be written, no message counts as printed.
void Merge(RunResult& result, const std::string& output, const std::string& scratch_folder,
           BatchHost& host, char separator) {
  std::vector<BatchHost::MergeInput> parts;
  for (const Row& row : result.rows) {
    if (row.result == Result::kPrinted) parts.push_back({row.output, GetFileName(row.path, separator)});
  }
  if (parts.empty()) return;
  std::string reason;
  try {
    host.MergePdfs(parts, output, scratch_folder);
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
  const LocalDateTime now = services.clock.Now();
  const std::vector<Destination> destinations =
      options.join ? std::vector<Destination>{JoinedDestination(target->pdf_folder, separator, now)}
                   : DecideDestinations(messages, target->pdf_folder, separator, now);

  const std::size_t jobs =
      options.jobs > 0 ? static_cast<std::size_t>(options.jobs) : std::max(1u, host.Processors());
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
  settings.separator = separator;
  RunResult result = RunBatch(messages, destinations, settings,
                              RunContext{printer, console, [&host] { return host.Seconds(); },
                                         [&host] { return host.Interrupted(); }});
  // What was printed before a stop is merged too, as separate PDFs would stay.
  if (options.merge) Merge(result, host.AbsolutePath(*options.merge), merge_folder, host, separator);

  int status = ExitCodeOf(result);
  if (options.report) {
    try {
      host.WriteReport(*options.report, ReportText(result.rows, options.report_format));
    } catch (const Failure& failure) {
      console.Error(kPrefix + std::string("cannot write the report: ") +
                    DisplayPath(failure.Description()));
      status = std::max(status, 1);
    }
  }
  if (settings.display != Display::kQuiet) {
    console.Line(SummaryLine(result.printed, result.failed, result.skipped, result.seconds));
  }
  if (result.interrupted) console.Error(kPrefix + std::string("stopped by Ctrl-C"));
  return status;
}

}  // namespace qm::batch
