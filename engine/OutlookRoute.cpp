// The route through the mail application ("Outlook.Application"): every list entry printed as
// an item of its own, or all entries merged into one item that is printed once.
#include "engine/OutlookRoute.h"

#include <memory>
#include <string>

#include "engine/Detection.h"
#include "engine/JoinedItem.h"
#include "engine/PrintRun.h"

namespace qm {

namespace {

constexpr int kSeparatePdfWaitMs = 2000;
constexpr int kJoinedPdfWaitMs = 1000;

// Using an item that could not be made fails as the automation runtime does.
MailItem& Use(const std::shared_ptr<MailItem>& item) {
  if (!item) throw ObjectRequiredFailure();
  return *item;
}

// The loop's end is read once, so entries added while the run goes on are not printed by it.
long EntryCount(PrintRun& run, long line) {
  return run.guard.Value(line, 0L, [&] { return static_cast<long>(run.host.EntryCount()); });
}

void TakeEntry(PrintRun& run, long line) {
  run.guard.Step(line, [&] {
    run.current_path.clear();  // an entry that vanished must not print the one before
    run.current_path = run.host.Entry(static_cast<int>(run.position));
  });
}

void PrintSeparately(PrintRun& run, MailApplication* application) {
  Guard& guard = run.guard;
  const long count = EntryCount(run, 130);
  for (run.position = 1; run.position <= count; ++run.position) {
    TakeEntry(run, 134);
    run.EntryProgress(136);
    run.PrinterPreparation(146);
    if (guard.Test(156, [&] { return run.PdfCheck(); })) {
      guard.Step(158, [&] { run.CreatePdf(run.PdfBaseName(run.current_path), run.position); });
    }
    std::shared_ptr<MailItem> item;
    guard.Step(160, [&] {
      if (!application) throw ObjectRequiredFailure();
      item = application->CreateItemFromTemplate(run.current_path);
    });
    guard.Step(162, [&] { Use(item).PrintOut(); });
    run.PrintPause(164);
    if (guard.Test(168, [&] { return run.PdfCheck(); })) run.Wait(170, kSeparatePdfWaitMs);
    guard.Step(172, [&] { item.reset(); });
  }
}

void PrintJoined(PrintRun& run, MailApplication* application) {
  Guard& guard = run.guard;
  std::shared_ptr<MailItem> joined_item;
  const long count = EntryCount(run, 178);
  for (run.position = 1; run.position <= count; ++run.position) {
    TakeEntry(run, 182);
    run.EntryProgress(184);
    // The first entry that opens becomes the joined item, so a damaged first file does not
    // cost the printout of all the others.
    if (guard.Test(192, [&] { return joined_item == nullptr; })) {
      guard.Step(194, [&] {
        if (!application) throw ObjectRequiredFailure();
        joined_item = application->CreateItemFromTemplate(run.current_path);
      });
      guard.Step(196, [&] { Use(joined_item).SetBodyFormat(join::kJoinedBodyFormat); });
    } else {
      std::shared_ptr<MailItem> next_item;
      guard.Step(198, [&] {
        if (!application) throw ObjectRequiredFailure();
        next_item = application->CreateItemFromTemplate(run.current_path);
      });
      guard.Step(204, [&] { join::JoinBody(Use(joined_item), Use(next_item)); });
      guard.Step(208, [&] { join::JoinTo(Use(joined_item), Use(next_item)); });
      guard.Step(210, [&] { join::JoinCC(Use(joined_item), Use(next_item)); });
      guard.Step(212, [&] { join::JoinSubject(Use(joined_item), Use(next_item)); });
      guard.Step(214, [&] { next_item.reset(); });
    }
  }

  run.PrinterPreparation(220);
  if (guard.Test(230, [&] { return run.PdfCheck(); })) {
    guard.Step(232, [&] { run.CreatePdf(join::kJoinedPdfName, 1); });
    run.Wait(234, kJoinedPdfWaitMs);
  }
  guard.Step(236, [&] { Use(joined_item).PrintOut(); });
  if (guard.Test(238, [&] { return run.PdfCheck(); })) run.Wait(240, kJoinedPdfWaitMs);
  run.PrintPause(242);
  guard.Step(246, [&] { joined_item.reset(); });
}

}  // namespace

void RunOutlookRoute(PrintRun& run) {
  PrintHost& host = run.host;
  Guard& guard = run.guard;
  Platform& platform = run.platform;

  // Without the mail application the user has been told; the run only restores the printer.
  if (!guard.Test(122, [&] {
        return IsOutlookInstalled(platform.automation, platform.ui, host.AppTitle());
      })) {
    return;
  }
  guard.Step(124, [&] { host.SetPointer(pointer::kHourglass); });
  std::shared_ptr<MailApplication> application;
  guard.Step(126, [&] { application = platform.automation.CreateOutlookApplication(); });

  if (guard.Test(128, [&] { return host.SeparateModeChosen(); })) {
    PrintSeparately(run, application.get());
  } else if (guard.Test(176, [&] { return host.JoinedModeChosen(); })) {
    PrintJoined(run, application.get());
  }

  // Released without asking the application to quit.
  guard.Step(248, [&] { application.reset(); });
  run.Finish(250);
}

}  // namespace qm
