// The real clock's waits: a wait that lets the window work lasts as long as a plain one and
// lets it work all through; a failure inside ends it at once.
#include "adapters/linux/LinuxClock.h"

#include <chrono>
#include <stdexcept>

#include <gtest/gtest.h>

namespace qm::linux_platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

TEST(LinuxClock, AWaitThatProcessesEventsKeepsItsLengthAndProcessesThemAllThrough) {
  LinuxClock clock;
  int passes = 0;
  const auto start = steady_clock::now();
  clock.SleepProcessingEvents(300, [&] { ++passes; });
  EXPECT_GE(steady_clock::now() - start, milliseconds(300));
  EXPECT_GE(passes, 5);  // slices, not one nap

  // A window closed while it waits ends the wait there and then.
  passes = 0;
  EXPECT_THROW(clock.SleepProcessingEvents(60000,
                                           [&] {
                                             if (++passes == 3) throw std::runtime_error("closed");
                                           }),
               std::runtime_error);
  EXPECT_EQ(passes, 3);
}

}  // namespace
}  // namespace qm::linux_platform
