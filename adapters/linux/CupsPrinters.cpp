// CUPS destinations through libcups, every conversation on the one CUPS worker, with a deadline.
#include "adapters/linux/CupsPrinters.h"

#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "adapters/linux/CupsJob.h"
#include "adapters/linux/IniStore.h"
#include "platform/PdfWriterPrinter.h"

namespace qm::linux_platform {

namespace {

// How long CUPS is left alone after it failed to answer in time.
constexpr std::chrono::seconds kQuietAfterTimeout(15);
constexpr long kPrinterError = 482;

// The saved default as text: a first line naming the form, then "stored=" and "cups=" lines
// for what there was (a missing line: there was none).
constexpr const char* kSavedForm = "quillmere-default-1";
constexpr const char* kStoredLine = "stored=";
constexpr const char* kCupsLine = "cups=";

std::string DestinationName(const cups_dest_t& dest) {
  std::string name = dest.name;
  if (dest.instance != nullptr) name += std::string("/") + dest.instance;
  return name;
}

// Whether a name could be a CUPS destination, "queue" or "queue/instance": CUPS takes no
// blanks, quotes, "#" or "\" in them. Only such a name can be a queue the server cannot
// tell about right now.
bool CouldBeQueueName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.back() == '/') return false;
  if (std::count(name.begin(), name.end(), '/') > 1) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F || c == '#' || c == '\'' || c == '"' || c == '\\';
  });
}

struct SetResult {
  bool ok = false;
  std::string error;
};

struct SavedDefault {
  std::optional<std::string> stored;
  std::optional<std::string> cups;
};

std::string Encode(const SavedDefault& saved) {
  std::string text = kSavedForm;
  if (saved.stored)
    text += std::string("\n") + kStoredLine + IniStore::Escape(*saved.stored, false);
  if (saved.cups) text += std::string("\n") + kCupsLine + IniStore::Escape(*saved.cups, false);
  return text;
}

SavedDefault Decode(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kSavedForm) {
    throw Failure(err::kInvalidCall, "The saved default printer cannot be read.");
  }
  SavedDefault saved;
  while (std::getline(lines, line)) {
    for (auto [prefix, target] :
         {std::pair{kStoredLine, &saved.stored}, {kCupsLine, &saved.cups}}) {
      if (!line.starts_with(prefix)) continue;
      *target = IniStore::Unescape(line.substr(std::string_view(prefix).size()));
      if (!*target) throw Failure(err::kInvalidCall, "The saved default printer cannot be read.");
    }
  }
  return saved;
}

// The lpoptions file libcups writes a user's own choices to.
std::string UserOptionsFile() {
  std::string home;
  if (const char* value = std::getenv("HOME"); value != nullptr && value[0] == '/') {
    home = value;
  } else if (const passwd* entry = getpwuid(getuid()); entry != nullptr) {
    home = entry->pw_dir;
  }
  return home + "/.cups/lpoptions";
}

}  // namespace

CupsPrinters::CupsPrinters(FileRegistry& registry, std::chrono::milliseconds deadline,
                           RunJournal* journal)
    : registry_(registry), deadline_(deadline), journal_(journal) {}

CupsPrinters::~CupsPrinters() = default;

CupsPrinters::Destinations CupsPrinters::QueryCups() {
  if (std::chrono::steady_clock::now() < quiet_until_) return {};
  auto deadline = deadline_;
  auto result =
      worker_.Run<Destinations>(CupsWorker::Kind::kRead, deadline_, [deadline]() -> Destinations {
        Destinations found;
        http_t* http = ConnectToCups(deadline);
        if (http == nullptr) return found;
        cups_dest_t* dests = nullptr;
        int count = cupsGetDests2(http, &dests);
        // A server that went away mid-way is no answer; one without queues is.
        found.answered = count > 0 || cupsLastError() <= IPP_STATUS_OK_CONFLICTING ||
                         cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
        for (int i = 0; i < count; ++i) {
          found.names.push_back(DestinationName(dests[i]));
          if (dests[i].is_default) found.cups_default = found.names.back();
        }
        cupsFreeDests(count, dests);
        httpClose(http);
        return found;
      });
  if (!result) {
    quiet_until_ = std::chrono::steady_clock::now() + kQuietAfterTimeout;
    return {};
  }
  return *result;
}

std::vector<std::string> CupsPrinters::InstalledPrinters() {
  std::vector<std::string> names = QueryCups().names;
  names.push_back(kPdfWriterPrinterName);
  return names;
}

std::string CupsPrinters::DefaultPrinterName() {
  Destinations cups = QueryCups();
  auto installed = [&](const std::string& name) {
    return name == kPdfWriterPrinterName ||
           std::find(cups.names.begin(), cups.names.end(), name) != cups.names.end();
  };
  // A stored default whose printer has gone no longer counts; one the server cannot tell
  // about still does.
  auto stored = registry_.GetCurrentUserValue(kDefaultKey, kDefaultValue);
  if (stored && !stored->empty() && (!cups.answered || installed(*stored))) return *stored;
  if (!cups.cups_default.empty()) return cups.cups_default;
  return kPdfWriterPrinterName;
}

void CupsPrinters::SetDefaultPrinter(const std::string& name) {
  const Destinations cups = QueryCups();
  const bool listed = name == kPdfWriterPrinterName ||
                      std::find(cups.names.begin(), cups.names.end(), name) != cups.names.end();
  // Without an answer a queue cannot be checked, nor refused: the user chose it from the list.
  const bool unverified_queue = !cups.answered && CouldBeQueueName(name);
  if (!listed && !unverified_queue) {
    throw InvalidPrinterNameFailure();
  }
  // Ours first: our own programs print on the printer the user chose, or not at all.
  if (!registry_.SetCurrentUserValue(kDefaultKey, kDefaultValue, name)) {
    throw Failure(err::kPermissionDenied, "Cannot store the default printer.");
  }
  if (name == kPdfWriterPrinterName) return;
  if (unverified_queue) throw Failure(kPrinterError, "The print server does not answer.");
  // Other programs follow the user's CUPS default, so the queue becomes that too.
  WriteCupsDefault(name);
}

std::optional<std::string> CupsPrinters::UserCupsDefault() {
  std::ifstream options(UserOptionsFile());
  std::string line;
  std::optional<std::string> found;
  // "Default name[/instance] options..."; the last such line counts, as libcups reads it.
  while (std::getline(options, line)) {
    if (line.size() < 8 || strncasecmp(line.c_str(), "default ", 8) != 0) continue;
    std::string rest = line.substr(8);
    rest.erase(0, rest.find_first_not_of(" \t"));
    found = rest.substr(0, rest.find_first_of(" \t"));
  }
  return found;
}

void CupsPrinters::WriteCupsDefault(const std::optional<std::string>& name) {
  auto deadline = deadline_;
  auto result = worker_.Run<SetResult>(
      CupsWorker::Kind::kDefaultWrite, deadline_, [deadline, name]() -> SetResult {
        SetResult outcome;
        http_t* http = ConnectToCups(deadline);
        if (http == nullptr) {
          outcome.error = "The print server does not answer.";
          return outcome;
        }
        cups_dest_t* dests = nullptr;
        int count = cupsGetDests2(http, &dests);
        bool found = false;
        // Every other mark goes, also the server's default that libcups marks for a user
        // without a default of their own: only the user's choice is written.
        for (int i = 0; i < count; ++i) {
          dests[i].is_default = name && DestinationName(dests[i]) == *name;
          found = found || dests[i].is_default;
        }
        if (name && !found) {
          outcome.error = "The printer name is invalid.";
        } else if (cupsSetDests2(http, count, dests) != 0) {
          outcome.error = cupsLastErrorString();
        } else {
          outcome.ok = true;
        }
        cupsFreeDests(count, dests);
        httpClose(http);
        return outcome;
      });
  if (!result) throw Failure(kPrinterError, "The print server does not answer.");
  if (!result->ok) {
    throw Failure(kPrinterError, (name ? "Cannot make " + *name + " the default printer: "
                                       : std::string("Cannot clear the default printer: ")) +
                                     result->error);
  }
}

std::string CupsPrinters::SaveDefault() {
  // A run that could not put things back leaves what it saved waiting: that is still what
  // the user had, not what the failed run left.
  if (journal_) {
    if (auto waiting = journal_->SavedDefault()) return *waiting;
  }
  SavedDefault saved;
  saved.stored = registry_.GetCurrentUserValue(kDefaultKey, kDefaultValue);
  saved.cups = UserCupsDefault();
  std::string text = Encode(saved);
  if (journal_) journal_->SetSavedDefault(text);
  return text;
}

void CupsPrinters::RestoreDefault(const std::string& text) {
  const SavedDefault saved = Decode(text);
  const bool stored_ok =
      saved.stored ? registry_.SetCurrentUserValue(kDefaultKey, kDefaultValue, *saved.stored)
                   : registry_.RemoveCurrentUserValue(kDefaultKey, kDefaultValue);
  if (!stored_ok) throw Failure(err::kPermissionDenied, "Cannot store the default printer.");
  if (UserCupsDefault() != saved.cups) {
    // A queue that has gone since cannot be the default again; no default is what it leaves.
    std::optional<std::string> cups = saved.cups;
    if (cups) {
      Destinations now = QueryCups();
      if (now.answered && std::find(now.names.begin(), now.names.end(), *cups) == now.names.end())
        cups.reset();
    }
    WriteCupsDefault(cups);
  }
  if (journal_ && journal_->SavedDefault() == text) journal_->SetSavedDefault(std::nullopt);
}

}  // namespace qm::linux_platform
