// Start Printing: one run over the whole list, on the route the user chose.
#include "engine/StartPrinting.h"

#include "engine/ConverterRoute.h"
#include "engine/DefaultPrinter.h"
#include "engine/OutlookRoute.h"
#include "engine/PrintRun.h"

namespace qm {

namespace {

constexpr const char* kNoFilesMessage = "No files added.";

}  // namespace

void StartPrinting(PrintHost& host, const Platform& platform, bool& busy) {
  // 102: a run is going on (this click came through its event processing): nothing at all.
  if (busy) return;
  PrintRun run(host, platform);
  run.guard.Step(104, [&] { busy = true; });
  // Whatever happens inside, the next click must be able to start a run.
  struct BusyReset {
    bool& busy;
    ~BusyReset() { busy = false; }
  } busy_reset{busy};

  bool printer_switched = false;
  try {
    if (run.guard.Test(106, [&] { return host.EntryCount() == 0; })) {
      run.guard.Step(340, [&] { host.Message(kNoFilesMessage); });
    } else {
      run.guard.Step(108, [&] {
        run.saved_printer = GetDefaultPrinter(platform.printers, platform.ui, host.AppTitle());
        // Saved before anything changes. When it cannot be read, the query above has said so
        // already, and the name is put back instead.
        try {
          run.saved_default = platform.printers.SaveDefault();
        } catch (const Failure&) {
          run.saved_default.reset();
        }
      });
      run.guard.Step(110, [&] {
        printer_switched = true;
        SetDefaultPrinter(platform.printers, host.PrinterName());
      });
      if (run.guard.Test(112, [&] { return run.PdfCheck(); })) {
        run.guard.Step(114, [&] { run.pdf_output_folder = host.AskPdfOutputFolder(); });
      }
      if (run.guard.Test(120, [&] { return host.OutlookRouteChosen(); })) {
        RunOutlookRoute(run);
      } else if (run.guard.Test(258, [&] { return host.ConverterRouteChosen(); })) {
        RunConverterRoute(run);
      }
      run.guard.Step(338, [&] { run.RestoreDefaultPrinter(); });
    }
    run.guard.Step(342, [&] { busy = false; });
  } catch (const Interruption&) {
    // The window is closing: put the user's printer back without asking anything; the
    // routes removed their private folder on the way out.
    if (printer_switched || run.saved_default) {
      try {
        run.RestoreDefaultPrinter();
      } catch (...) {
        // Nothing can be reported any more; what was saved stays with the platform, which puts
        // it back at the program's next start.
      }
    }
  }
}

}  // namespace qm
