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
  void Randomize(double seed) override;
  double Rnd() override;

 private:
  std::mt19937 generator_{std::random_device{}()};
};

}  // namespace qm::linux_platform
