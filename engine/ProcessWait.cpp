// The process wait: start, poll the exit code every 100 ms while letting the window work.
#include "engine/ProcessWait.h"

#include "text/Rounding.h"

#include <cmath>

namespace qm {

namespace {

// Each pass of either wait sleeps this long after reading the exit code, so a wait always lasts at
// least one 100 ms nap.
constexpr int kPollMs = 100;
// The bar's text changes only once this many polls have passed, roughly five seconds of naps.
constexpr long kPollsBeforeText = 50;
// Counted from when the text appears, the bar's value moves once every this many polls.
constexpr long kPollsPerMove = 150;
constexpr const char* kPleaseWait = "Please wait.. ";
constexpr const char* kCaptionSeparator = ", ";
constexpr const char* kIdleText = "Progress Bar";

// Starts the program; on a launch failure gives the failure code instead of a process id.
struct Launch {
  long process_id = 0;
  std::optional<long> failure_code;
};

// A launch failure becomes the returned exit code, its number offset by kLaunchFailureBase, so
// callers see it in the same value as a real exit code.
Launch Start(Platform& platform, const std::string& command_line, std::optional<int> window_style) {
  Launch launch;
  try {
    launch.process_id = platform.processes.Start(command_line, ClampWindowStyle(window_style));
  } catch (const Failure& failure) {
    launch.failure_code = failure.Number() + kLaunchFailureBase;
  }
  return launch;
}

// The exit code now; a process that cannot be opened (already gone) reads as 0.
long ReadExitCode(Platform& platform, long process_id) {
  return platform.processes.ExitCode(process_id).value_or(0);
}

}  // namespace

int ClampWindowStyle(std::optional<int> window_style) {
  // A missing style, or one outside 0 to 6, falls back to minimized without focus.
  if (!window_style || *window_style < 0 || *window_style > 6) {
    return window_style::kMinimizedNoFocus;
  }
  return *window_style;
}

long ShellAndWait(Platform& platform, const std::string& command_line,
                  std::optional<int> window_style) {
  Launch launch = Start(platform, command_line, window_style);
  if (launch.failure_code) return *launch.failure_code;
  long exit_code = 0;
  // Runs at least once; a process that cannot be opened reads as 0 and so ends the loop.
  do {
    exit_code = ReadExitCode(platform, launch.process_id);
    platform.ui.DoEvents();
    platform.clock.Sleep(kPollMs);
  } while (exit_code == kStillActive);
  platform.processes.Close(launch.process_id);
  return exit_code;
}

// Example: total 4 and start_value 0 give share 25, step RoundHalfEven(2.5) = 2 and cap
// RoundHalfEven(23) = 23. n = 150 gives 2, and n = 1800 would give 24, capped to 23. A total of 0
// throws division by zero.
double CreepingBarValue(long n, long start_value, long total) {
  if (total == 0) throw Failure(err::kDivisionByZero, "Division by zero");
  const double share = 100.0 / static_cast<double>(total);
  const double step = RoundHalfEven(share / 10.0);
  const double cap = RoundHalfEven(share + static_cast<double>(start_value) - step);
  const double value =
      static_cast<double>(n) / kPollsPerMove * step + static_cast<double>(start_value);
  return value >= cap ? cap : value;
}

long ShellAndWaitProgress(Platform& platform, const std::string& command_line,
                          std::optional<int> window_style, ProgressBar* bar, std::string caption,
                          long start_value, long total) {
  Launch launch = Start(platform, command_line, window_style);
  if (launch.failure_code) return *launch.failure_code;
  long polls = 0;
  long exit_code = 0;
  // The bar is put back even when setting it failed mid-wait; the failure still reaches the
  // caller.
  auto restore_bar = [&] {
    // Only the text goes back, to the caption or to "Progress Bar" when the caption is empty; the
    // bar's value keeps its last setting.
    if (bar) bar->SetText(caption.empty() ? kIdleText : caption);
  };
  try {
    do {
      exit_code = ReadExitCode(platform, launch.process_id);
      platform.ui.DoEvents();
      platform.clock.Sleep(kPollMs);
      if (bar) {
        platform.ui.DoEvents();
        ++polls;
        if (polls >= kPollsBeforeText) {
          const long n = polls - kPollsBeforeText;
          bar->SetText(caption + (caption.empty() ? "" : kCaptionSeparator) + kPleaseWait +
                       std::to_string(n));
          // The first move comes at n = 0 and sets the value to start_value.
          if (n % kPollsPerMove == 0) {
            bar->SetValue(CreepingBarValue(n, start_value, total));
            platform.ui.DoEvents();
          }
        }
        platform.ui.DoEvents();
      }
      platform.ui.DoEvents();
    } while (exit_code == kStillActive);
  } catch (...) {
    // On any failure the process handle is closed and the bar text restored before the failure is
    // rethrown.
    platform.processes.Close(launch.process_id);
    restore_bar();
    throw;
  }
  platform.processes.Close(launch.process_id);
  restore_bar();
  return exit_code;
}

}  // namespace qm
