// Starting an outside program from a command line and waiting for it to end, with the window
// kept responsive; the progress variant shows a waiting count and creeps the bar forward.
#pragma once

#include <optional>
#include <string>

#include "forms/Controls.h"
#include "platform/Platform.h"

namespace qm {

// Added to the error number when a program cannot be started.
inline constexpr long kLaunchFailureBase = -2147221504;

// A window style outside 0..6, or none, becomes 6 (minimised without focus).
int ClampWindowStyle(std::optional<int> window_style);

// Starts the command line and waits for the process to end, polling every 100 ms. Returns the
// exit code, or the launch failure's number + kLaunchFailureBase without waiting.
long ShellAndWait(Platform& platform, const std::string& command_line,
                  std::optional<int> window_style = std::nullopt);

// The same wait; with a bar, from the 50th poll on the bar's text shows the caption and the
// waiting count, and every 150 polls the bar creeps a tenth of this entry's share (stopping a
// tenth short of its end). Afterwards the bar shows the caption again ("Progress Bar" when it
// is empty). A total of 0 raises a division failure at the first move. The caption is a copy:
// the caller may hand the bar's own text, which the wait changes.
long ShellAndWaitProgress(Platform& platform, const std::string& command_line,
                          std::optional<int> window_style, ProgressBar* bar, std::string caption,
                          long start_value, long total);

// The bar's value at waiting count n (a multiple of 150) for an entry's share.
double CreepingBarValue(long n, long start_value, long total);

}  // namespace qm
