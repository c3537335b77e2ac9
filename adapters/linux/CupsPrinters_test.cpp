// The printer list and jobs against CUPS servers that are missing, hanging, or private and real.
#include "adapters/linux/CupsPrinters.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "adapters/linux/CupsJob.h"
#include "adapters/linux/CupsTestServers.h"
#include "testing/Sanitizers.h"

namespace qm::linux_platform {
namespace {

using cups_test::DownServer;
using cups_test::HangingIppServer;
using cups_test::ServerOverride;
using cups_test::SilentServer;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::string MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-cups-XXXXXX").string();
  return mkdtemp(pattern.data());
}

// A registry file of its own, removed with the test.
struct TempRegistry {
  TempRegistry() : folder(MakeTempFolder()), registry(folder + "/registry.ini", folder) {}
  ~TempRegistry() { std::filesystem::remove_all(folder); }
  // The default printer as stored, where CupsPrinters keeps it.
  std::optional<std::string> StoredDefault() {
    return registry.GetCurrentUserValue(CupsPrinters::kDefaultKey, CupsPrinters::kDefaultValue);
  }
  void Store(const std::optional<std::string>& value) {
    if (value) {
      registry.SetCurrentUserValue(CupsPrinters::kDefaultKey, CupsPrinters::kDefaultValue, *value);
    } else {
      registry.RemoveCurrentUserValue(CupsPrinters::kDefaultKey, CupsPrinters::kDefaultValue);
    }
  }

  std::string folder;
  FileRegistry registry;
};

// A home of its own, where libcups keeps the user's lpoptions.
class HomeOverride {
 public:
  HomeOverride() : home_(MakeTempFolder()) {
    if (const char* old = std::getenv("HOME")) old_ = old;
    setenv("HOME", home_.c_str(), 1);
  }
  ~HomeOverride() {
    if (old_) {
      setenv("HOME", old_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
    std::filesystem::remove_all(home_);
  }

 private:
  std::string home_;
  std::optional<std::string> old_;
};

using qm::testing::ThreadCount;

TEST(CupsPrinters, WithoutAServerTheListIsJustTheBuiltInPrinterAtOnce) {
  ServerOverride server("/nonexistent/quillmere/cups.sock");
  TempRegistry registry;
  CupsPrinters printers(registry.registry);
  auto start = steady_clock::now();
  EXPECT_EQ(printers.InstalledPrinters(), std::vector<std::string>{"Tarnwick PDF Writer"});
  EXPECT_EQ(printers.DefaultPrinterName(), "Tarnwick PDF Writer");
  EXPECT_LT(steady_clock::now() - start, milliseconds(500));
}

TEST(CupsPrinters, AServerThatNeverAnswersCannotHoldTheWindowBeyondTheDeadline) {
  SilentServer silent;
  ServerOverride server(silent.Name());
  TempRegistry registry;
  const std::size_t threads_before = ThreadCount();
  {
    CupsPrinters printers(registry.registry, milliseconds(300));
    auto start = steady_clock::now();
    EXPECT_EQ(printers.InstalledPrinters(), std::vector<std::string>{"Tarnwick PDF Writer"});
    // After one timeout the server is left alone: the next questions answer at once.
    EXPECT_EQ(printers.DefaultPrinterName(), "Tarnwick PDF Writer");
    EXPECT_EQ(printers.InstalledPrinters().size(), 1u);
    EXPECT_LT(steady_clock::now() - start, milliseconds(1500));
  }
  // The conversation that was still waiting ended with the printers: no thread is left over.
  EXPECT_EQ(ThreadCount(), threads_before);
}

TEST(CupsPrinters, SettingTheDefaultRefusesUnknownNamesAndStoresTheBuiltInPrinter) {
  ServerOverride server("/nonexistent/quillmere/cups.sock");
  TempRegistry registry;
  CupsPrinters printers(registry.registry);
  // Names no CUPS queue can have are refused even while no server can tell.
  for (const char* name : {"", "tarnwick pdf writer", "No \"Such\" Printer ✓", "a/b/c", "q#1"}) {
    EXPECT_THROW(printers.SetDefaultPrinter(name), Failure) << name;
  }
  EXPECT_EQ(registry.StoredDefault(), std::nullopt);
  printers.SetDefaultPrinter("Tarnwick PDF Writer");
  EXPECT_EQ(registry.StoredDefault(), "Tarnwick PDF Writer");
}

// The user chose a queue; the server does not answer. The queue stays the default of our
// programs (a printout then fails on it), and the built-in PDF writer printer never stands in
// for it.
TEST(CupsPrinters, AQueueTheServerCannotTellAboutStaysTheDefault) {
  SilentServer silent;
  for (const std::string& server_name :
       {std::string("/nonexistent/quillmere/cups.sock"), silent.Name()}) {
    ServerOverride server(server_name);
    TempRegistry registry;
    CupsPrinters printers(registry.registry, milliseconds(300));
    try {
      printers.SetDefaultPrinter("OfficeQueue");
      ADD_FAILURE() << "a server that does not answer is a failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.Description(), "The print server does not answer.");
    }
    EXPECT_EQ(registry.StoredDefault(), "OfficeQueue");
    EXPECT_EQ(printers.DefaultPrinterName(), "OfficeQueue");
  }
}

// Needs the private server of scripts/test-cups.sh (make test starts it).
TEST(CupsPrinters, SeesThePrivateQueueAndMakesItTheUsersDefault) {
  const char* queue = std::getenv("QUILLMERE_TEST_QUEUE");
  if (queue == nullptr || *queue == '\0') GTEST_SKIP() << "no private CUPS server running";
  HomeOverride home;
  TempRegistry registry;
  CupsPrinters printers(registry.registry);
  auto names = printers.InstalledPrinters();
  ASSERT_NE(std::find(names.begin(), names.end(), queue), names.end());
  EXPECT_EQ(names.back(), "Tarnwick PDF Writer");
  printers.SetDefaultPrinter(queue);
  EXPECT_EQ(printers.DefaultPrinterName(), queue);
  EXPECT_EQ(registry.StoredDefault(), queue);
  EXPECT_EQ(CupsPrinters::UserCupsDefault(), queue);
  // With our own stored value gone, the user's CUPS default says the same.
  registry.Store(std::nullopt);
  EXPECT_EQ(printers.DefaultPrinterName(), queue);
  // A stored default whose queue the server no longer has is ignored.
  registry.Store("GoneQueue");
  EXPECT_EQ(printers.DefaultPrinterName(), queue);
}

// What a run saves and restores: our stored default and the user's own CUPS default, each as
// it was, "none" included, whatever the run switched to in between.
TEST(CupsPrinters, RestoresTheDefaultExactlyAsItWas) {
  const char* queue = std::getenv("QUILLMERE_TEST_QUEUE");
  if (queue == nullptr || *queue == '\0') GTEST_SKIP() << "no private CUPS server running";
  struct Case {
    std::optional<std::string> stored;
    std::optional<std::string> cups;
    std::string run_on;
  };
  const std::string pdf_writer = "Tarnwick PDF Writer";
  const Case cases[] = {
      {std::nullopt, std::nullopt, queue},  // a user without any default
      {pdf_writer, queue, queue},          {queue, std::nullopt, pdf_writer},
      {std::nullopt, queue, pdf_writer},   {pdf_writer, std::nullopt, queue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or("-") + " / " + c.cups.value_or("-") + " / " + c.run_on);
    HomeOverride home;
    TempRegistry registry;
    CupsPrinters printers(registry.registry);
    if (c.cups) printers.SetDefaultPrinter(*c.cups);
    registry.Store(c.stored);
    ASSERT_EQ(CupsPrinters::UserCupsDefault(), c.cups);

    const std::string saved = printers.SaveDefault();
    printers.SetDefaultPrinter(c.run_on);
    EXPECT_EQ(printers.DefaultPrinterName(), c.run_on);
    printers.RestoreDefault(saved);

    EXPECT_EQ(registry.StoredDefault(), c.stored);
    EXPECT_EQ(CupsPrinters::UserCupsDefault(), c.cups);
  }
}

// What is saved is written down until it is restored, for a next start after a kill.
TEST(CupsPrinters, ASavedDefaultIsJournalledUntilItIsRestored) {
  ServerOverride server("/nonexistent/quillmere/cups.sock");
  HomeOverride home;
  TempRegistry registry;
  RunJournal journal(registry.folder + "/runs");
  CupsPrinters printers(registry.registry, milliseconds(2000), &journal);
  registry.Store("Tarnwick PDF Writer");
  const std::string saved = printers.SaveDefault();
  EXPECT_EQ(journal.SavedDefault(), saved);
  registry.Store("OfficeQueue");
  // A second run before the first put things back saves what the user had, not what it left.
  EXPECT_EQ(printers.SaveDefault(), saved);
  printers.RestoreDefault(saved);
  EXPECT_EQ(registry.StoredDefault(), "Tarnwick PDF Writer");
  EXPECT_EQ(journal.SavedDefault(), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_empty(registry.folder + "/runs"));
}

// A server that is down, missing or silent is said to be so, with the reason: never "there is
// no printer" nor "refused the job: Success".
TEST(CupsJob, AServerThatCannotBeUsedIsSaidToBeSo) {
  SilentServer silent;
  const std::string down = DownServer();
  struct Case {
    std::string server;
    std::string problem;  // what CupsServerProblem says
    std::string failure;  // what printing a job says
  };
  const Case cases[] = {
      {down, "cannot reach the print server at " + down + ": Connection refused",
       "Printer error: cannot reach the print server at " + down + ": Connection refused"},
      {"/nonexistent/quillmere/cups.sock",
       "cannot reach the print server at /nonexistent/quillmere/cups.sock: No such file or "
       "directory",
       "Printer error: cannot reach the print server at /nonexistent/quillmere/cups.sock: No such "
       "file or directory"},
      {silent.Name(),
       "cannot reach the print server at " + silent.Name() + ": timed out after [0-9.]+ s",
       "Printer error: Office is not available: the print server at " + silent.Name() +
           " did not answer: timed out after [0-9.]+ s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    ServerOverride server(c.server);
    EXPECT_THAT(CupsServerProblem(milliseconds(300)), ::testing::MatchesRegex(c.problem));
    try {
      PrintPdfOnQueue("Office", "title", "%PDF-1.4\n%%EOF\n", milliseconds(300));
      ADD_FAILURE() << "printed on a server that cannot be used";
    } catch (const CupsServerFailure& failure) {  // the server's fault, not the job's
      EXPECT_THAT(failure.Description(), ::testing::MatchesRegex(c.failure));
    }
  }
}

// A server that makes the job and then hangs over its document: the failure says it timed
// out, and the job made is cancelled on a connection of its own, not left in the queue.
TEST(CupsJob, AJobThatCannotBeFinishedIsCancelled) {
  HangingIppServer hanging;
  ServerOverride server(hanging.Name());
  EXPECT_EQ(CupsServerProblem(milliseconds(2000)), "");
  try {
    PrintPdfOnQueue("Office", "title", "%PDF-1.4\n%%EOF\n", milliseconds(500));
    ADD_FAILURE() << "a job whose document was never taken counted as printed";
  } catch (const CupsServerFailure& failure) {  // the server's fault, not the job's
    EXPECT_THAT(failure.Description(),
                ::testing::MatchesRegex("Printer error: Office (refused|did not take) the "
                                        "document: the print server at .* did not answer: "
                                        "timed out after [0-9.]+ s"));
  }
  EXPECT_THAT(hanging.Operations(), ::testing::Contains(IPP_OP_CREATE_JOB));
  EXPECT_EQ(hanging.Cancelled(), std::vector<int>{HangingIppServer::kJobId});
}

}  // namespace
}  // namespace qm::linux_platform
