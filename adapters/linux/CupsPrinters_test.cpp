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
    return registry.GetCurrentUserValue("Software\\Tarnwick\\Quillmere", "DefaultPrinter");
  }
  void Forget() { std::filesystem::remove(folder + "/registry.ini"); }

  std::string folder;
  FileRegistry registry;
};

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
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  ServerOverride server("127.0.0.1:" + std::to_string(ntohs(address.sin_port)));

  TempRegistry registry;
  CupsPrinters printers(registry.registry, milliseconds(300));
  auto start = steady_clock::now();
  EXPECT_EQ(printers.InstalledPrinters(), std::vector<std::string>{"Tarnwick PDF Writer"});
  // After one timeout the server is left alone: the next questions answer at once.
  EXPECT_EQ(printers.DefaultPrinterName(), "Tarnwick PDF Writer");
  EXPECT_EQ(printers.InstalledPrinters().size(), 1u);
  EXPECT_LT(steady_clock::now() - start, milliseconds(1500));
  close(listener);
}

TEST(CupsPrinters, SettingTheDefaultRefusesUnknownNamesAndStoresTheBuiltInPrinter) {
  ServerOverride server("/nonexistent/quillmere/cups.sock");
  TempRegistry registry;
  CupsPrinters printers(registry.registry);
  for (const char* name : {"", "tarnwick pdf writer", "No \"Such\" Printer ✓"}) {
    EXPECT_THROW(printers.SetDefaultPrinter(name), Failure) << name;
  }
  EXPECT_EQ(registry.StoredDefault(), std::nullopt);
  printers.SetDefaultPrinter("Tarnwick PDF Writer");
  EXPECT_EQ(registry.StoredDefault(), "Tarnwick PDF Writer");
  // A stored default whose printer has gone is ignored.
  registry.registry.SetCurrentUserValue("Software\\Tarnwick\\Quillmere", "DefaultPrinter",
                                        "GoneQueue");
  EXPECT_EQ(printers.DefaultPrinterName(), "Tarnwick PDF Writer");
}

// Needs the private server of scripts/test-cups.sh (make test starts it).
TEST(CupsPrinters, SeesThePrivateQueueAndMakesItTheUsersDefault) {
  const char* queue = std::getenv("QUILLMERE_TEST_QUEUE");
  if (queue == nullptr || *queue == '\0') GTEST_SKIP() << "no private CUPS server running";
  // lpoptions goes to $HOME/.cups (or the server root for the superuser): keep both private.
  std::string home =
      std::filesystem::temp_directory_path() / ("quillmere-home-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  std::optional<std::string> old_home;
  if (const char* h = std::getenv("HOME")) old_home = h;
  setenv("HOME", home.c_str(), 1);

  TempRegistry registry;
  CupsPrinters printers(registry.registry);
  auto names = printers.InstalledPrinters();
  ASSERT_NE(std::find(names.begin(), names.end(), queue), names.end());
  EXPECT_EQ(names.back(), "Tarnwick PDF Writer");
  printers.SetDefaultPrinter(queue);
  EXPECT_EQ(printers.DefaultPrinterName(), queue);
  EXPECT_EQ(registry.StoredDefault(), queue);
  // With our own stored value gone, the user's CUPS default says the same.
  registry.Forget();
  EXPECT_EQ(printers.DefaultPrinterName(), queue);

  if (old_home) setenv("HOME", old_home->c_str(), 1);
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace qm::linux_platform
