// Reading quillmere-batch's options.
#include "batch/Options.h"
#include "text/AsciiCase.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>
#include <vector>

namespace qm::batch {

namespace {

// Apply switches on these, so an option needs an enumerator here, a row in kOptionForms and a case
// in Apply.
enum class Name {
  kPdf,
  kPrinter,
  kMerge,
  kAttachments,
  kRoute,
  kJoin,
  kExt,
  kJobs,
  kMaxPages,
  kPageTime,
  kReport,
  kWait,
  kPrint0,
  kQuiet,
  kHelp,
  kShard,
  kJobId,
  kSkipExisting,
  kDryRun,
  kMergeReports,
  kVersion,
};

struct OptionForm {
  // Includes the leading "--", as the argument names compared with it do.
  std::string_view long_name;
  char short_name;  // 0 when there is none
  Name name;
  // Decides whether a value is read from "=value", the rest of a short group or the next argument;
  // other options get the empty text.
  bool takes_value;
};

// FindLong and FindShort search this table in order, and an ambiguity message lists candidates in
// this order; only -j, -q and -h have short forms.
constexpr OptionForm kOptionForms[] = {
    {"--pdf", 0, Name::kPdf, true},
    {"--printer", 0, Name::kPrinter, true},
    {"--merge", 0, Name::kMerge, true},
    {"--attachments", 0, Name::kAttachments, true},
    {"--route", 0, Name::kRoute, true},
    {"--join", 0, Name::kJoin, false},
    {"--ext", 0, Name::kExt, true},
    {"--jobs", 'j', Name::kJobs, true},
    {"--max-pages", 0, Name::kMaxPages, true},
    {"--page-time", 0, Name::kPageTime, true},
    {"--report", 0, Name::kReport, true},
    {"--wait", 0, Name::kWait, false},
    {"--print0", 0, Name::kPrint0, false},
    {"--quiet", 'q', Name::kQuiet, false},
    {"--help", 'h', Name::kHelp, false},
    {"--shard", 0, Name::kShard, true},
    {"--job-id", 0, Name::kJobId, true},
    {"--skip-existing", 0, Name::kSkipExisting, false},
    {"--dry-run", 0, Name::kDryRun, false},
    {"--merge-reports", 0, Name::kMergeReports, true},
    {"--version", 0, Name::kVersion, false},
};

// A long option by its whole name or, as getopt_long takes them, by a start of it that no
// other option shares. Sets `error` when the name is unknown or ambiguous.
const OptionForm* FindLong(std::string_view name, std::string& error) {
  // An exact name returns at once even when it starts a longer one, so "--merge" is --merge and is
  // not ambiguous with --merge-reports.
  std::vector<const OptionForm*> starting;
  for (const OptionForm& form : kOptionForms) {
    if (form.long_name == name) return &form;
    if (form.long_name.starts_with(name)) starting.push_back(&form);
  }
  // "--pa" matches only --page-time and is taken, while "--pr" matches --printer and --print0 and
  // is refused as ambiguous.
  if (starting.size() == 1) return starting.front();
  if (starting.empty()) {
    error = "unknown option '" + std::string(name) + "'";
  } else {
    error = "option '" + std::string(name) + "' is ambiguous; possibilities:";
    for (const OptionForm* form : starting)
      error += " '" + std::string(form->long_name) + "'";
  }
  return nullptr;
}

const OptionForm* FindShort(char name) {
  for (const OptionForm& form : kOptionForms) {
    // The zero check keeps a NUL byte in a short group from matching an option that has no short
    // form.
    if (form.short_name != 0 && form.short_name == name) return &form;
  }
  return nullptr;
}

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Applies one option with its value; the reason when it cannot be used.
std::string Apply(const OptionForm& form, const std::string& value, Options& options) {
  // Used only in the fallback message at the end.
  const std::string option(form.long_name);
  switch (form.name) {
    case Name::kPdf:
      // Empty values are refused for the options that name a folder, printer, file, extension or
      // job id; a later occurrence of any option overwrites an earlier one.
      if (value.empty()) return "--pdf needs a folder";
      options.pdf_folder = value;
      return {};
    case Name::kPrinter:
      if (value.empty()) return "--printer needs a printer's name";
      options.printer = value;
      return {};
    case Name::kMerge:
      if (value.empty()) return "--merge needs the name of the PDF to write";
      options.merge = value;
      return {};
    case Name::kAttachments:
      // Mode and route names match exactly and with case.
      if (value == "list") {
        options.attachments = AttachmentMode::kList;
      } else if (value == "embed") {
        options.attachments = AttachmentMode::kEmbed;
      } else if (value == "print") {
        options.attachments = AttachmentMode::kPrint;
      } else if (value == "all") {
        options.attachments = AttachmentMode::kAll;
      } else {
        return "unknown attachments mode '" + value + "' (list, embed, print or all)";
      }
      return {};
    case Name::kRoute:
      if (value == "mail") {
        options.route = Route::kMail;
      } else if (value == "converter") {
        options.route = Route::kConverter;
      } else {
        return "unknown route '" + value + "' (mail or converter)";
      }
      return {};
    case Name::kJoin:
      options.join = true;
      return {};
    case Name::kExt:
      if (value.empty()) return "--ext needs an extension (msg, or * for every file)";
      options.extension = value;
      return {};
    case Name::kJobs: {
      int jobs = 0;
      const char* end = value.data() + value.size();
      // The number must fill the whole value and lie in range: "4" is taken, while "4x", "+4", "0"
      // and a value beyond int are refused with the range named.
      auto [last, error] = std::from_chars(value.data(), end, jobs);
      if (error != std::errc() || last != end || jobs < 1 || jobs > kMaxJobs)
        return "--jobs takes a number from 1 to " + std::to_string(kMaxJobs);
      options.jobs = jobs;
      return {};
    }
    case Name::kMaxPages: {
      int pages = 0;
      const char* end = value.data() + value.size();
      auto [last, error] = std::from_chars(value.data(), end, pages);
      if (error != std::errc() || last != end || pages < 1 || pages > kMaxPageLimit)
        return "--max-pages takes a number from 1 to " + std::to_string(kMaxPageLimit);
      options.max_pages = pages;
      return {};
    }
    case Name::kPageTime: {
      int seconds = 0;
      const char* end = value.data() + value.size();
      auto [last, error] = std::from_chars(value.data(), end, seconds);
      if (error != std::errc() || last != end || seconds < 1 || seconds > kMaxPageSeconds)
        return "--page-time takes a number of seconds from 1 to " + std::to_string(kMaxPageSeconds);
      options.page_seconds = seconds;
      return {};
    }
    case Name::kReport: {
      // The extension is compared without regard to case, so "out.JSON" is a JSON report.
      std::optional<ReportFormat> format = ReportFormatOf(value);
      if (!format) return "the report's name must end in .csv or .json";
      options.report = value;
      options.report_format = *format;
      return {};
    }
    case Name::kWait:
      options.wait = true;
      return {};
    case Name::kPrint0:
      options.print0 = true;
      return {};
    case Name::kQuiet:
      options.quiet = true;
      return {};
    case Name::kHelp:
      options.help = true;
      return {};
    case Name::kShard: {
      // ParseShard reports through `error`, so the empty text returned on success means the option
      // was applied.
      std::string error;
      options.shard = ParseShard(value, error);
      return error;
    }
    case Name::kJobId:
      if (value.empty()) return "--job-id needs a name for the job";
      options.job_id = value;
      return {};
    case Name::kSkipExisting:
      options.skip_existing = true;
      return {};
    case Name::kDryRun:
      options.dry_run = true;
      return {};
    case Name::kMergeReports: {
      std::optional<ReportFormat> format = ReportFormatOf(value);
      if (!format) return "the merged report's name must end in .csv or .json";
      options.merge_reports = value;
      options.merge_format = *format;
      return {};
    }
    case Name::kVersion:
      options.version = true;
      return {};
  }
  // Every enumerator's case returns, so only a Name value outside the enumeration reaches this
  // line.
  return "unknown option '" + option + "'";
}

}  // namespace

// Only the final extension counts: "r.CSV" is CSV, while "r.csv.bak" is neither.
std::optional<ReportFormat> ReportFormatOf(const std::string& path) {
  const std::string lower = LowerAscii(path);
  if (EndsWith(lower, ".csv")) return ReportFormat::kCsv;
  if (EndsWith(lower, ".json")) return ReportFormat::kJson;
  return std::nullopt;
}

// Replaces every "%i" with the decimal index and copies everything else: "r-%i.csv" with shard 3
// gives "r-3.csv", and a lone "%" is kept.
std::string ShardReportPath(const std::string& report, std::size_t shard_index) {
  std::string path;
  for (std::size_t i = 0; i < report.size(); ++i) {
    if (report.compare(i, 2, "%i") == 0) {
      path += std::to_string(shard_index);
      // Also skips the 'i' of the pair just replaced.
      ++i;
    } else {
      path += report[i];
    }
  }
  return path;
}

// Reads arguments left to right and stops at the first error, returning what was read so far with
// `error` set; the checks between options run only after every argument is read.
ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
  ParsedOptions parsed;
  Options& options = parsed.options;
  bool only_paths = false;
  std::string& error = parsed.error;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-", any argument not starting with '-' and everything after "--" are paths, kept in
    // the order given.
    if (only_paths || argument.size() < 2 || argument[0] != '-') {
      options.paths.push_back(argument);
      continue;
    }
    if (argument == "--") {
      only_paths = true;
      continue;
    }
    if (argument[1] == '-') {
      // "--name", "--name=value" or "--name value"; a name may be shortened while it stays
      // unambiguous.
      const std::size_t equals = argument.find('=');
      // The value starts after the first '=', so "--job-id=a=b" gives "a=b"; without '=' the whole
      // argument is the name.
      const std::string name = argument.substr(0, equals);
      const OptionForm* form = FindLong(name, error);
      if (form == nullptr) return parsed;
      std::string value;
      if (equals != std::string::npos) {
        if (!form->takes_value) {
          error = "option '" + std::string(form->long_name) + "' takes no value";
          return parsed;
        }
        value = argument.substr(equals + 1);
      } else if (form->takes_value) {
        if (i + 1 >= arguments.size()) {
          error = "option '" + std::string(form->long_name) + "' needs a value";
          return parsed;
        }
        // The next argument is taken whatever it looks like, so in "--pdf -q" the "-q" is the
        // folder.
        value = arguments[++i];
      }
      error = Apply(*form, value, options);
      if (!error.empty()) return parsed;
      continue;
    }
    // Short options combine as getopt takes them: "-qj2" is "-q -j 2"; an option that takes a
    // value takes the rest of the argument, or the next argument when nothing is left.
    for (std::size_t at = 1; at < argument.size(); ++at) {
      const OptionForm* form = FindShort(argument[at]);
      if (form == nullptr) {
        error = "unknown option '-" + std::string(1, argument[at]) + "'";
        return parsed;
      }
      std::string value;
      if (form->takes_value) {
        if (at + 1 < argument.size()) {
          value = argument.substr(at + 1);
        } else if (i + 1 < arguments.size()) {
          value = arguments[++i];
        } else {
          error = "option '-" + std::string(1, form->short_name) + "' needs a value";
          return parsed;
        }
        // A value ends the group: "-jq" gives --jobs the value "q", which Apply refuses.
        at = argument.size();
      }
      error = Apply(*form, value, options);
      if (!error.empty()) return parsed;
    }
  }
  // Help and version skip every check below, so -h works even with no paths or with options that
  // conflict.
  if (options.help || options.version) return parsed;
  // Merging reports needs only the report paths; the printing options' checks do not apply.
  if (options.merge_reports) {
    if (options.paths.empty()) parsed.error = "--merge-reports needs the shards' reports";
    return parsed;
  }
  // The conflicts are checked in this order and only the first is reported: --merge with both
  // --pdf and --printer reports --pdf with --printer.
  if (options.pdf_folder && options.printer) {
    parsed.error = "--pdf and --printer cannot be used together";
  } else if (options.merge && (options.pdf_folder || options.printer)) {
    parsed.error = "--merge writes one PDF: it cannot be used with --pdf or --printer";
  } else if (options.join && options.attachments != AttachmentMode::kList) {
    parsed.error =
        "--attachments embed, print and all work on each message's own PDF: not with --join";
  } else if (options.merge && options.join) {
    parsed.error = "--merge and --join cannot be used together (--join prints one joined item)";
  } else if (options.join && options.route == Route::kConverter) {
    parsed.error = "--join joins with the mail route only (--route mail)";
  } else if (options.shard && !options.pdf_folder) {
    // A queue would get the shards' jobs in no order anyone chose, and a retried task would
    // print its messages twice: shards write PDFs, which a printer can take afterwards.
    parsed.error = "--shard writes PDFs only: give the folder with --pdf (not --printer)";
  } else if (options.shard && options.join) {
    parsed.error = "--shard and --join cannot be used together (each shard would join its own)";
  } else if (options.skip_existing && !options.pdf_folder) {
    parsed.error = "--skip-existing looks for PDFs: give the folder with --pdf";
  } else if (options.paths.empty()) {
    parsed.error = "no message files or folders given";
  }
  return parsed;
}

std::string VersionText() {
  // QUILLMERE_VERSION is joined by literal concatenation, so it must expand to a string literal.
  return "quillmere-batch " QUILLMERE_VERSION;
}

std::string HelpText() {
  // The raw string ends at its closing delimiter, and the version and the final period are
  // concatenated onto it.
  return R"help(Usage: quillmere-batch [OPTION]... PATH...
Print Outlook message files (.msg) in one go. Each PATH is a message file or a folder; a
folder gives its files and those of all its subfolders as "Add All MSG Files In Folder" takes
them (breadth-first; names starting with "~" and hidden files left out). The order of the
list is the order printed.

Where the printouts go (without any: the user's default printer):
      --pdf DIR        one PDF per message in DIR, named after the message file; a name
                       used again in the run gets " (2)", " (3)"...
      --printer QUEUE  the CUPS queue QUEUE, one job per message in list order
      --wait           when another run is writing into the same PDF folder, wait for
                       it to end (without it: say which run holds it, and stop)
      --merge FILE     every message's own printout, in list order, in the one PDF FILE,
                       with a bookmark for each (its subject, else its file name); unlike
                       --join, each message keeps its own pages and header

How:
      --route ROUTE    mail (default): each message as it looks, with its header;
                       converter: the header lines and the plain text of the RTF body
      --join           all messages joined into one item (one header, the bodies' plain
                       text one after another), printed once as JoinedMSG.pdf (mail route)
      --ext EXT        the files a folder gives: *.EXT (default msg; * for every file)
      --attachments MODE  list (default): attachments named in the header;
                       embed: also each attachment inside the message's PDF, byte for
                       byte (an attached message as a .msg file), listed by a PDF viewer;
                       print: also each attachment printed after the message's pages
                       (PDF, pictures, text, HTML, attached messages; office files with
                       LibreOffice when installed; a notice page for the others);
                       all: embed and print
  -j, --jobs N         printouts laid out at once (default: one per processor; two
                       per processor on the mail route, whose pages wait on the engine)
      --max-pages N    a message that would print more than N pages fails instead
                       (default 500; mail route)
      --page-time S    seconds a message may take to lay out, per MB of it and at the
                       least (default 30; mail route)

A job split between tasks (a Slurm array, a Kubernetes Indexed Job, GNU parallel):
      --shard I/N      list the whole job, print only share I of N (I from 0 to N-1),
                       shares balanced by file size; with --pdf only. "env" takes I and
                       N from SLURM_ARRAY_TASK_ID/_COUNT, "env/N" I from
                       SLURM_ARRAY_TASK_ID or JOB_COMPLETION_INDEX
      --job-id ID      what makes the tasks one job (default: SLURM_ARRAY_JOB_ID, else
                       made from N, the PDF folder and the paths)
      --skip-existing  a message whose PDF exists is not printed again ("skipped"):
                       a task started again finishes the job
      --dry-run        list the share's messages and their PDFs; print nothing
      --merge-reports OUT REPORT...
                       join the shards' reports into OUT (.csv or .json) in list order
                       and sum the job up; exit status as for a run

Telling:
      --report FILE    a row per message: path, result, output, reason, pages,
                       milliseconds, index, shard, host, attachments; CSV or JSON by
                       FILE's extension (.csv or .json); "%i" in FILE: the shard's index
      --print0         the path of each PDF written on standard output, each followed
                       by a NUL character (for xargs -0)
  -q, --quiet          no progress and no summary; failures are still named
  -h, --help           this text
      --version        the program's version

Short options combine (-qj2); a long option may be cut short while it stays unambiguous.
The progress, the summary and the failures go to standard error.

Exit status: 0 every message printed, 1 some were not, 2 a usage error, nothing to
print, a PDF folder or report that cannot be written, a PDF folder in use by another run,
or a print server that cannot be reached, 130 stopped by Ctrl-C (the PDFs written stay; the report covers the whole list).
See quillmere-batch(1). This is quillmere-batch )help" QUILLMERE_VERSION ".";
}

}  // namespace qm::batch
