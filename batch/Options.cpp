// Reading quillmere-batch's options.
#include "batch/Options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

namespace qm::batch {

namespace {

enum class Name { kPdf, kPrinter, kMerge, kAttachments, kRoute, kJoin, kExt, kJobs, kReport, kQuiet, kHelp };

struct OptionForm {
  std::string_view long_name;
  std::string_view short_name;  // "" when there is none
  Name name;
  bool takes_value;
};

constexpr OptionForm kOptionForms[] = {
    {"--pdf", "", Name::kPdf, true},       {"--printer", "", Name::kPrinter, true},
    {"--merge", "", Name::kMerge, true},   {"--attachments", "", Name::kAttachments, true},
    {"--route", "", Name::kRoute, true},   {"--join", "", Name::kJoin, false},
    {"--ext", "", Name::kExt, true},       {"--jobs", "-j", Name::kJobs, true},
    {"--report", "", Name::kReport, true}, {"--quiet", "-q", Name::kQuiet, false},
    {"--help", "-h", Name::kHelp, false},
};

const OptionForm* Find(std::string_view argument) {
  for (const OptionForm& form : kOptionForms) {
    if (argument == form.long_name || (!form.short_name.empty() && argument == form.short_name))
      return &form;
  }
  return nullptr;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Applies one option with its value; the reason when it cannot be used.
std::string Apply(const OptionForm& form, const std::string& value, Options& options) {
  const std::string option(form.long_name);
  switch (form.name) {
    case Name::kPdf:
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
      auto [last, error] = std::from_chars(value.data(), end, jobs);
      if (error != std::errc() || last != end || jobs < 1 || jobs > kMaxJobs)
        return "--jobs takes a number from 1 to " + std::to_string(kMaxJobs);
      options.jobs = jobs;
      return {};
    }
    case Name::kReport: {
      std::optional<ReportFormat> format = ReportFormatOf(value);
      if (!format) return "the report's name must end in .csv or .json";
      options.report = value;
      options.report_format = *format;
      return {};
    }
    case Name::kQuiet:
      options.quiet = true;
      return {};
    case Name::kHelp:
      options.help = true;
      return {};
  }
  return "unknown option '" + option + "'";
}

}  // namespace

std::optional<ReportFormat> ReportFormatOf(const std::string& path) {
  const std::string lower = Lower(path);
  if (EndsWith(lower, ".csv")) return ReportFormat::kCsv;
  if (EndsWith(lower, ".json")) return ReportFormat::kJson;
  return std::nullopt;
}

ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
  ParsedOptions parsed;
  Options& options = parsed.options;
  bool only_paths = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (only_paths || argument.size() < 2 || argument[0] != '-') {
      options.paths.push_back(argument);
      continue;
    }
    if (argument == "--") {
      only_paths = true;
      continue;
    }
    // "--name=value" carries its value; "-j4" is not taken apart.
    const std::size_t equals =
        argument.rfind("--", 0) == 0 ? argument.find('=') : std::string::npos;
    const std::string name = argument.substr(0, equals);
    const OptionForm* form = Find(name);
    if (form == nullptr) {
      parsed.error = "unknown option '" + name + "'";
      return parsed;
    }
    std::string value;
    if (equals != std::string::npos) {
      if (!form->takes_value) {
        parsed.error = "option '" + name + "' takes no value";
        return parsed;
      }
      value = argument.substr(equals + 1);
    } else if (form->takes_value) {
      if (i + 1 >= arguments.size()) {
        parsed.error = "option '" + name + "' needs a value";
        return parsed;
      }
      value = arguments[++i];
    }
    parsed.error = Apply(*form, value, options);
    if (!parsed.error.empty()) return parsed;
  }
  if (options.help) return parsed;
  if (options.pdf_folder && options.printer) {
    parsed.error = "--pdf and --printer cannot be used together";
  } else if (options.merge && (options.pdf_folder || options.printer)) {
    parsed.error = "--merge writes one PDF: it cannot be used with --pdf or --printer";
  } else if (options.join && options.attachments != AttachmentMode::kList) {
    parsed.error = "--attachments embed, print and all work on each message's own PDF: not with --join";
  } else if (options.merge && options.join) {
    parsed.error = "--merge and --join cannot be used together (--join prints one joined item)";
  } else if (options.join && options.route == Route::kConverter) {
    parsed.error = "--join joins with the mail route only (--route mail)";
  } else if (options.paths.empty()) {
    parsed.error = "no message files or folders given";
  }
  return parsed;
}

std::string HelpText() {
  return R"help(Usage: quillmere-batch [OPTION]... PATH...
Print Outlook message files (.msg) in one go. Each PATH is a message file or a folder; a
folder gives its files and those of all its subfolders as "Add All MSG Files In Folder" takes
them (breadth-first; names starting with "~" and hidden files left out). The order of the
list is the order printed.

Where the printouts go (without any: the user's default printer):
      --pdf DIR        one PDF per message in DIR, named after the message file; a name
                       used again in the run gets " (2)", " (3)"...
      --printer QUEUE  the CUPS queue QUEUE, one job per message in list order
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
  -j, --jobs N         printouts laid out at once (default: one per processor)

Telling:
      --report FILE    a row per message: path, result, output, reason, pages,
                       milliseconds, attachments; CSV or JSON by FILE's extension (.csv or .json)
  -q, --quiet          no progress and no summary; failures are still named
  -h, --help           this text

Exit status: 0 every message printed, 1 some were not, 2 a usage error or nothing to
print, 130 stopped by Ctrl-C (the PDFs written stay; the report covers the whole list).
See quillmere-batch(1).)help";
}

}  // namespace qm::batch
