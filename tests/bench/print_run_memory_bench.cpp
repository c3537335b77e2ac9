// The memory a long print run keeps: the application's own window, adapters and print layer
// print a list of many entries (the sample messages again and again) on either route, with
// the fixed waits skipped; the resident size is read before and after, per entry.
//   print_run_memory_bench [converter|outlook] [entries] [printer] [real-time]
// By default the Outlook route, 500 entries. The printer is the built-in PDF writer printer
// unless a CUPS queue is named; "real-time" keeps the fixed waits. Prints
// "route entries KB-per-entry" and the resident sizes at the quarters of the run.
#include <QApplication>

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
#include "adapters/linux/LinuxClock.h"
#include "adapters/linux/LinuxFileSystem.h"
#include "adapters/linux/LinuxProcesses.h"
#include "adapters/linux/XdgShell.h"
#include "adapters/qt/MainWindow.h"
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
  long before = 0, after = 0;
  std::vector<long> quarters;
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
    auto automation = qm::web::CreateMailEngine(renderer, printers, registry);
    qm::AppState state;
    state.app_title = "Quillmere";
    qm::fake::FakeWindowPresenter presenter(fake.log);
    qm::Form1 form(qm::Platform{ui, clock, fake.settings, registry, printers, processes, shell,
                                *automation, files, fake.skin},
                   state, presenter);
    qm::qt::MainWindow window(form, nullptr);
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
    // A short run first, so what is made once (fonts, caches, the first thread) is not counted.
    for (int i = 0; i < 10; ++i)
      form.ListView1.Add(samples[static_cast<std::size_t>(i) % samples.size()]);
    form.PushButton2_Click();
    form.ListView1.Clear();
    for (int i = 0; i < entries; ++i)
      form.ListView1.Add(samples[static_cast<std::size_t>(i) % samples.size()]);
    before = ResidentKb();
    int done = 0;
    std::string last_text;
    form.ProgressBar1.changed = [&, previous = form.ProgressBar1.changed] {
      if (previous) previous();
      const std::string& text = form.ProgressBar1.Text();
      if (text == last_text || text.rfind("Processing: ", 0) != 0) return;
      last_text = text;
      if (++done % std::max(entries / 4, 1) == 0) quarters.push_back(ResidentKb());
    };
    form.PushButton2_Click();
    after = ResidentKb();
  }
  std::printf("%s %d entries: %.1f KB per entry (resident %ld KB -> %ld KB; quarters",
              route.c_str(), entries, static_cast<double>(after - before) / entries, before, after);
  for (long kb : quarters)
    std::printf(" %ld", kb);
  std::printf(")\n");
  fs::remove_all(root);
  return 0;
}
