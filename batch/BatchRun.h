// One batch run over a decided list: the printouts laid out several at a time, delivered,
// shown as progress and gathered into the report's rows.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "batch/Console.h"
#include "batch/MessagePrinter.h"
#include "batch/Naming.h"
#include "batch/Report.h"

namespace qm::batch {

enum class Display { kProgressBar, kLines, kQuiet };

struct RunSettings {
  // Printouts started and not yet delivered, at most: a few for each of the printer's workers,
  // so that a run of messages that fail at once does not leave them waiting for the next.
  std::size_t in_flight = 1;
  // A printer gets its printouts in list order; PDFs are written as they are ready.
  bool in_list_order = false;
  bool join = false;
  Display display = Display::kLines;
  std::string printer;  // the printer printed on, for the report; empty for PDFs
  bool print0 = false;  // each PDF written on standard output, followed by a NUL
  char separator = '/';
};

// What the run needs of its surroundings besides the printer.
struct RunContext {
  MessagePrinter& printer;
  Console& console;
  std::function<double()> seconds;    // a steady clock
  std::function<bool()> interrupted;  // Ctrl-C was pressed
};

struct RunResult {
  std::vector<Row> rows;  // one per message, in list order
  std::size_t printed = 0, failed = 0, skipped = 0;
  bool interrupted = false;
  double seconds = 0;
};

// Prints `messages` to their `destinations` (one each; with `join` the single joined one).
// Each failure is named on the console as it happens and the rest go on; an interruption stops
// the run between printouts: what was delivered stays, nothing else is delivered.
RunResult RunBatch(const std::vector<std::string>& messages,
                   const std::vector<Destination>& destinations, const RunSettings& settings,
                   RunContext context);

// 0 every message printed, 1 some did not, 130 interrupted.
int ExitCodeOf(const RunResult& result);

inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;
inline constexpr const char* kInterruptedReason = "not printed: the run was stopped";

}  // namespace qm::batch
