// The printer list against CUPS servers that are missing, hanging, or private and real.
#include "adapters/linux/CupsPrinters.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "testing/Sanitizers.h"

namespace qm::linux_platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Points libcups of every new thread at another server for the test's duration.
class ServerOverride {
 public:
  explicit ServerOverride(const std::string& server) {
    if (const char* old = std::getenv("CUPS_SERVER")) old_ = old;
    setenv("CUPS_SERVER", server.c_str(), 1);
  }
  ~ServerOverride() {
    if (old_) {
      setenv("CUPS_SERVER", old_->c_str(), 1);
    } else {
      unsetenv("CUPS_SERVER");
    }
  }

 private:
  std::optional<std::string> old_;
};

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

// A server that takes connections and never answers.
class SilentServer {
 public:
  SilentServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 8);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    name_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  }
  ~SilentServer() { close(listener_); }
  const std::string& Name() const { return name_; }

 private:
  int listener_ = -1;
  std::string name_;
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

}  // namespace
}  // namespace qm::linux_platform
