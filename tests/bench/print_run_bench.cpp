// The print run's own cost per entry on the converter route, above its fixed waits: the
// converter process, the print program and handing the printout to the printer. The fixed
// waits (printer switch, the second before converting, the PDF waits) pass on a virtual
// clock. The polls for the two processes sleep 1 ms instead of 100 ms in the "own cost"
// variant (arg 1), so the figure is what the processes and the run really take; arg 100 keeps
// the real poll and shows the wall time an entry costs beyond the other fixed waits.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "adapters/linux/CupsPrinters.h"
#include "adapters/linux/FileRegistry.h"
#include "adapters/linux/LinuxClock.h"
#include "adapters/linux/LinuxFileSystem.h"
#include "adapters/linux/LinuxProcesses.h"
#include "adapters/linux/XdgShell.h"
#include "app/Form1.h"
#include "pdffolder/Form2.h"
#include "platform/PdfWriterPrinter.h"
#include "testing/FakePlatform.h"
#include "testing/FakeWindowPresenter.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPollMs = 100;

// Real time plus every fixed wait skipped so far.
class BenchClock : public qm::linux_platform::LinuxClock {
 public:
  explicit BenchClock(int poll_ms) : poll_ms_(poll_ms) {}
  double SecondsSinceMidnight() override {
    return LinuxClock::SecondsSinceMidnight() + skipped_ / 1000.0;
  }
  void Sleep(int milliseconds) override {
    if (milliseconds == kPollMs) {
      LinuxClock::Sleep(poll_ms_);
    } else {
      skipped_ += milliseconds;
    }
  }
  void SleepProcessingEvents(int milliseconds,
                             const std::function<void()>& pending_events) override {
    Sleep(milliseconds);
    if (pending_events) pending_events();
  }

 private:
  int poll_ms_;
  double skipped_ = 0;
};

std::string BinFolder() {
  return fs::canonical("/proc/self/exe").parent_path().string();
}

void RunEntries(benchmark::State& state, const std::string& printer) {
  const std::string bin = BinFolder();
  const fs::path samples = fs::path(bin) / "Samples";
  if (!fs::exists(bin + "/quillmere-rtfprint") || !fs::exists(samples)) {
    state.SkipWithError("needs quillmere-rtfprint and Samples beside the benchmark");
    return;
  }
  char pattern[] = "/tmp/quillmere-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return;
  const std::string root = pattern;
  for (const char* dir : {"home", "config", "tmp", "out"})
    fs::create_directories(root + "/" + dir);
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("TEMP", (root + "/tmp").c_str(), 1);

  qm::fake::FakePlatform fake;
  BenchClock clock(static_cast<int>(state.range(0)));
  qm::linux_platform::LinuxProcesses processes;
  qm::linux_platform::XdgShell shell;
  qm::linux_platform::LinuxFileSystem files(bin);
  qm::linux_platform::FileRegistry registry(qm::linux_platform::FileRegistry::DefaultPath(), bin);
  qm::linux_platform::CupsPrinters printers(registry);
  qm::AppState app_state;
  qm::fake::FakeWindowPresenter presenter(fake.log);
  qm::Form1 form(qm::Platform{fake.ui, clock, fake.settings, registry, printers, processes, shell,
                              fake.automation, files, fake.skin},
                 app_state, presenter);
  for (const std::string& name : printers.InstalledPrinters())
    form.Combo1.AddItem(name);
  try {
    form.Combo1.SetText(printer);
  } catch (...) {
    state.SkipWithError(("no printer " + printer).c_str());
    fs::remove_all(root);
    return;
  }
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(samples)) {
    form.ListView1.Add(entry.path().string());
    ++entries;
  }
  presenter.on_show_modal = [&](qm::Window& window) {
    qm::fake::FakeWindowPresenter::TextBoxOf(window, "txtBackupPath").SetText(root + "/out/");
  };

  auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    form.PushButton2_Click();
  std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;

  state.counters["entries"] = entries;
  state.counters["ms_per_entry"] =
      elapsed.count() / (static_cast<double>(entries) * static_cast<double>(state.iterations()));
  for (const auto& m : fake.ui.messages) {
    if (m.text != "Done.") state.SkipWithError(m.text.c_str());
  }
  fs::remove_all(root);
}

void BM_PrintRunPdfWriter(benchmark::State& state) {
  RunEntries(state, qm::kPdfWriterPrinterName);
}
BENCHMARK(BM_PrintRunPdfWriter)
    ->Arg(1)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

void BM_PrintRunCupsQueue(benchmark::State& state) {
  const char* queue = getenv("QUILLMERE_TEST_QUEUE");
  if (queue == nullptr) {
    state.SkipWithError("no test print server (QUILLMERE_TEST_QUEUE)");
    return;
  }
  RunEntries(state, queue);
}
BENCHMARK(BM_PrintRunCupsQueue)
    ->Arg(1)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace
