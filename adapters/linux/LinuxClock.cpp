// Local time from the real-time clock; sleeps with the standard library.
#include "adapters/linux/LinuxClock.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace qm::linux_platform {

// Adds the nanoseconds as a fraction to the local hour, minute and second; at 13:05:07.25 that
// gives 13*3600 + 5*60 + 7 + 0.25 = 47107.25.
double LinuxClock::SecondsSinceMidnight() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
         static_cast<double>(now.tv_nsec) / 1e9;
}

LocalDateTime LinuxClock::Now() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from zero, hence the +1900 and +1.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

void LinuxClock::Sleep(int milliseconds) {
  // Zero or a negative count returns at once.
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void LinuxClock::SleepProcessingEvents(int milliseconds,
                                       const std::function<void()>& pending_events) {
  // Short enough that a window repaints and answers without a visible lag.
  constexpr std::chrono::milliseconds kSlice(15);
  // Steady time, so a change of the wall clock neither shortens nor stretches the wait.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (true) {
    // Runs at least once, also for zero milliseconds; each sleep is capped by the time left, so 40
    // ms sleeps 15, 15, then 10.
    if (pending_events) pending_events();
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) break;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kSlice, end - now));
  }
}

void LinuxClock::Randomize(double seed) {
  // Every bit of the seed counts, fractions included.
  std::uint64_t bits = 0;
  static_assert(sizeof bits == sizeof seed);
  // memcpy copies the double's bits into an integer without breaking aliasing rules; both 32-bit
  // halves then feed the seed sequence.
  std::memcpy(&bits, &seed, sizeof bits);
  std::seed_seq sequence{static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)};
  generator_.seed(sequence);
}

double LinuxClock::Rnd() {
  // Draws from [0, 1): the distribution includes 0.0 and excludes 1.0.
  return std::uniform_real_distribution<double>(0.0, 1.0)(generator_);
}

}  // namespace qm::linux_platform
