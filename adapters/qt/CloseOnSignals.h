// SIGTERM and SIGINT end the program the way closing its window does: a print run going on
// stops at its next wait and puts the default printer and its files back first.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace qm::qt {

class CloseOnSignals {
 public:
  // From now on each SIGTERM or SIGINT calls `close` on the event loop (never inside the
  // signal handler). One at a time; the signals' former handling returns when it goes.
  explicit CloseOnSignals(std::function<void()> close);
  ~CloseOnSignals();
  CloseOnSignals(const CloseOnSignals&) = delete;
  CloseOnSignals& operator=(const CloseOnSignals&) = delete;

 private:
  std::function<void()> close_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace qm::qt
