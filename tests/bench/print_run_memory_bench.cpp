// The memory a long print run keeps: the application's own window (started as the program
// starts it: settings file, skin), adapters and print layer print the sample messages again
// and again on either route, in runs of 100 entries, with the fixed waits skipped; the
// resident size and the heap in use are read before the first run and after each run.
//   print_run_memory_bench [converter|outlook] [entries] [printer] [real-time]
// By default the Outlook route, 500 entries. The printer is the built-in PDF writer printer
// unless a CUPS queue is named; "real-time" keeps the fixed waits. Prints the growth per entry
// of the first run (what is made once included) and of the later runs, the resident size and
// the heap after each run. Under `heaptrack print_run_memory_bench converter 1000` the heap
// in use stays flat after the first run: what the resident size still gains later is pages
// malloc keeps, not memory the window holds on to.
#include <QApplication>

#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "adapters/linux/CupsPrinters.h"
#include "adapters/linux/FileRegistry.h"
#include "adapters/linux/FileSettings.h"
#include "adapters/linux/LinuxClock.h"
#include "adapters/linux/LinuxFileSystem.h"
#include "adapters/linux/LinuxProcesses.h"
#include "adapters/linux/XdgShell.h"
#include "adapters/qt/MainWindow.h"
#include "adapters/qt/QtSkinEngine.h"
#include "adapters/qt/QtUserInterface.h"
#include "adapters/web/HtmlPdfRenderer.h"
#include "adapters/web/WebEngineSetup.h"
#include "adapters/web/WebMailEngine.h"
#include "app/Form1.h"
#include "platform/PdfWriterPrinter.h"
#include "testing/FakePlatform.h"
#include "testing/FakeWindowPresenter.h"

namespace {

namespace fs = std::filesystem;

// Real time, except that every wait but the process polls is skipped.
class SkippingClock : public qm::linux_platform::LinuxClock {
 public:
  void Sleep(int milliseconds) override {
    if (milliseconds <= 100) LinuxClock::Sleep(1);
  }
  void SleepProcessingEvents(int milliseconds,
                             const std::function<void()>& pending_events) override {
    Sleep(milliseconds);
    if (pending_events) pending_events();
  }
};

// The window's own event processing; message boxes answered at once (the run's "Done.").
class AnsweringUi : public qm::qt::QtUserInterface {
 public:
  int MessageBox(const std::string& text, const std::string&, int) override {
    if (text != "Done.") std::fprintf(stderr, "message: %s\n", text.c_str());
    return qm::mb::kOk;
  }
};

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

constexpr int kRunLength = 100;
// Below this, what the later runs add to the heap in use is noise (a log line, a cache entry).
constexpr double kLevelOffHeapKbPerEntry = 0.5;

// What the program's allocations hold (all arenas), apart from what malloc keeps free; and
// what malloc has taken from the system, free parts included.
struct HeapKb {
  long in_use = 0;
  long held = 0;
};
HeapKb Heap() {
  const struct mallinfo2 info = mallinfo2();
  return {static_cast<long>((info.uordblks + info.hblkhd) / 1024),
          static_cast<long>((info.arena + info.hblkhd) / 1024)};
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string route = argc > 1 ? argv[1] : "outlook";
  const int entries = argc > 2 ? std::atoi(argv[2]) : 500;
  const std::string printer = argc > 3 ? argv[3] : qm::kPdfWriterPrinterName;

  const std::string bin = fs::canonical("/proc/self/exe").parent_path().string();
  char pattern[] = "/tmp/quillmere-memory-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string root = pattern;
  for (const char* dir : {"home", "config", "tmp", "out"})
    fs::create_directories(root + "/" + dir);
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("TEMP", (root + "/tmp").c_str(), 1);

  qm::web::PrepareWebEngine();
  QApplication application(argc, argv);
  qm::web::HtmlPdfRenderer renderer;
  long before = 0;
  HeapKb heap_before;
  std::vector<long> after_runs;
  std::vector<HeapKb> heap_after_runs;
  {
    qm::fake::FakePlatform fake;
    AnsweringUi ui;
    SkippingClock skipping_clock;
    qm::linux_platform::LinuxClock real_clock;
    const bool real_time = argc > 4 && std::string(argv[4]) == "real-time";
    qm::Clock& clock = real_time ? static_cast<qm::Clock&>(real_clock) : skipping_clock;
    qm::linux_platform::LinuxProcesses processes;
    qm::linux_platform::XdgShell shell;
    qm::linux_platform::LinuxFileSystem files(bin);
    qm::linux_platform::FileRegistry registry(qm::linux_platform::FileRegistry::DefaultPath(), bin);
    qm::linux_platform::CupsPrinters printers(registry);
    qm::linux_platform::FileSettings settings(root + "/config");
    qm::qt::QtSkinEngine skin;
    auto automation = qm::web::CreateMailEngine(renderer, printers, registry);
    qm::AppState state;
    state.app_title = "Quillmere";
    qm::fake::FakeWindowPresenter presenter(fake.log);
    qm::Form1 form(qm::Platform{ui, clock, settings, registry, printers, processes, shell,
                                *automation, files, skin},
                   state, presenter);
    qm::qt::MainWindow window(form, nullptr);
    // As the program starts: the settings file read, the skin's style sheet on the window.
    form.Form_Load();
    window.show();
    for (const std::string& name : printers.InstalledPrinters())
      form.Combo1.AddItem(name);
    form.Combo1.SetText(printer);
    form.Option3.SetValue(route == "outlook");
    form.Option4.SetValue(route != "outlook");
    form.Option1.SetValue(true);
    std::vector<std::string> samples;
    for (const auto& entry : fs::directory_iterator(bin + "/Samples"))
      samples.push_back(entry.path().string());
    presenter.on_show_modal = [&](qm::Window& shown) {
      qm::fake::FakeWindowPresenter::TextBoxOf(shown, "txtBackupPath").SetText(root + "/out/");
    };
    // Runs of at most 100 entries one after the other, as a user prints: the first run also
    // makes what is made once (fonts, caches, the engine's first page, the allocator's arenas),
    // the later ones show what each entry keeps.
    for (int printed = 0; printed < entries; printed += kRunLength) {
      form.ListView1.Clear();
      for (int i = printed; i < std::min(entries, printed + kRunLength); ++i)
        form.ListView1.Add(samples[static_cast<std::size_t>(i) % samples.size()]);
      if (printed == 0) {
        before = ResidentKb();
        heap_before = Heap();
      }
      form.PushButton2_Click();
      after_runs.push_back(ResidentKb());
      heap_after_runs.push_back(Heap());
    }
  }
  const int first = std::min(entries, kRunLength);
  const long first_growth = after_runs.front() - before;
  std::printf("%s %d entries in runs of %d: first run %.1f KB per entry", route.c_str(), entries,
              first, static_cast<double>(first_growth) / first);
  if (entries > first) {
    // What a long run keeps for each entry once what is made once has been made. The verdict
    // is the heap the window holds: on the converter route malloc keeps some freed pages now
    // and then (held, not in use: 1.4 MB in the second run, a few hundred KB later), which the
    // resident size shows but the window does not keep.
    const double later =
        static_cast<double>(after_runs.back() - after_runs.front()) / (entries - first);
    const double heap_later =
        static_cast<double>(heap_after_runs.back().in_use - heap_after_runs.front().in_use) /
        (entries - first);
    std::size_t middle = after_runs.size() / 2;
    if (middle + 1 >= after_runs.size()) middle = 0;
    const double steady = static_cast<double>(after_runs.back() - after_runs[middle]) /
                          static_cast<double>(kRunLength * (after_runs.size() - 1 - middle));
    std::printf(
        ", later runs %.1f KB resident per entry (second half %.1f KB), heap in use %.2f KB"
        " per entry: %s",
        later, steady, heap_later,
        heap_later < kLevelOffHeapKbPerEntry ? "levels off" : "STILL GROWS");
  }
  std::printf("\n  resident KB: %ld before, after each run:", before);
  for (long kb : after_runs)
    std::printf(" %ld", kb);
  std::printf("\n  heap KB in use / held by malloc: %ld / %ld before, after each run:",
              heap_before.in_use, heap_before.held);
  for (const HeapKb& heap : heap_after_runs)
    std::printf(" %ld/%ld", heap.in_use, heap.held);
  std::printf("\n");
  fs::remove_all(root);
  return 0;
}
