// CUPS destinations through libcups, each conversation in a worker thread with a deadline.
#include "adapters/linux/CupsPrinters.h"

#include <cups/cups.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/PdfWriterPrinter.h"

namespace qm::linux_platform {

namespace {

// How long CUPS is left alone after it failed to answer in time.
constexpr std::chrono::seconds kQuietAfterTimeout(15);

int NoRetry(http_t*, void*) {
  return 0;
}

// Runs `work` on a worker thread and waits at most `deadline` for its result. A late worker
// finishes on its own and its result is dropped; it only touches its shared state.
template <typename Result, typename Work>
std::optional<Result> RunWithDeadline(std::chrono::milliseconds deadline, Work work) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done_signal;
    bool done = false;
    Result result{};
  };
  auto shared = std::make_shared<Shared>();
  std::thread([shared, work]() mutable {
    Result result = work();
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->result = std::move(result);
    shared->done = true;
    shared->done_signal.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(shared->mutex);
  if (!shared->done_signal.wait_for(lock, deadline, [&] { return shared->done; }))
    return std::nullopt;
  return std::move(shared->result);
}

// A connection to the user's CUPS server with every wait bounded; null when none answers.
http_t* Connect(std::chrono::milliseconds deadline) {
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              static_cast<int>(deadline.count()), nullptr);
  if (http != nullptr)
    httpSetTimeout(http, static_cast<double>(deadline.count()) / 1000.0, NoRetry, nullptr);
  return http;
}

std::string DestinationName(const cups_dest_t& dest) {
  std::string name = dest.name;
  if (dest.instance != nullptr) name += std::string("/") + dest.instance;
  return name;
}

struct SetResult {
  bool ok = false;
  std::string error;
};

}  // namespace

CupsPrinters::CupsPrinters(FileRegistry& registry, std::chrono::milliseconds deadline)
    : registry_(registry), deadline_(deadline) {}

CupsPrinters::Destinations CupsPrinters::QueryCups() {
  if (std::chrono::steady_clock::now() < quiet_until_) return {};
  auto deadline = deadline_;
  auto result = RunWithDeadline<Destinations>(deadline_, [deadline] {
    Destinations found;
    http_t* http = Connect(deadline);
    if (http == nullptr) return found;
    cups_dest_t* dests = nullptr;
    int count = cupsGetDests2(http, &dests);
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
  // A stored default whose printer has gone no longer counts.
  auto stored = registry_.GetCurrentUserValue(kDefaultKey, kDefaultValue);
  if (stored && installed(*stored)) return *stored;
  if (!cups.cups_default.empty()) return cups.cups_default;
  return kPdfWriterPrinterName;
}

void CupsPrinters::SetDefaultPrinter(const std::string& name) {
  std::vector<std::string> installed = InstalledPrinters();
  if (std::find(installed.begin(), installed.end(), name) == installed.end()) {
    throw InvalidPrinterNameFailure();
  }
  if (name != kPdfWriterPrinterName) {
    // Other programs follow the user's CUPS default, so the queue becomes that too.
    auto deadline = deadline_;
    auto result = RunWithDeadline<SetResult>(deadline_, [deadline, name] {
      SetResult outcome;
      http_t* http = Connect(deadline);
      if (http == nullptr) {
        outcome.error = "The print server does not answer.";
        return outcome;
      }
      cups_dest_t* dests = nullptr;
      int count = cupsGetDests2(http, &dests);
      bool found = false;
      for (int i = 0; i < count; ++i) {
        dests[i].is_default = DestinationName(dests[i]) == name;
        found = found || dests[i].is_default;
      }
      if (!found) {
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
    if (!result) throw Failure(err::kPrinterError, "The print server does not answer.");
    if (!result->ok)
      throw Failure(err::kPrinterError,
                    "Cannot make " + name + " the default printer: " + result->error);
  }
  if (!registry_.SetCurrentUserValue(kDefaultKey, kDefaultValue, name)) {
    throw Failure(err::kPermissionDenied, "Cannot store the default printer.");
  }
}

}  // namespace qm::linux_platform
