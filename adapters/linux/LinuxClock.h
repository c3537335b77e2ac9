// Time of day, blocking sleeps and the pseudo-random generator on Linux.
#pragma once

#include <random>

#include "platform/Platform.h"

namespace qm::linux_platform {

class LinuxClock : public Clock {
 public:
  double SecondsSinceMidnight() override;
  LocalDateTime Now() override;
  void Sleep(int milliseconds) override;
  // Runs the pending events, naps a short slice, and again, until the time has passed on the
  // monotonic clock (so slow event handling does not lengthen the wait, nor a clock change).
  void SleepProcessingEvents(int milliseconds,
                             const std::function<void()>& pending_events) override;
  void Randomize(double seed) override;
  double Rnd() override;

 private:
  std::mt19937 generator_{std::random_device{}()};
};

}  // namespace qm::linux_platform
