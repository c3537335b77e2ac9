// The user's time zone, a platform service: the local date and time of an instant. The
// platform's adapters define it (adapters/files on POSIX); the logic calls it, and tests of
// the logic link an adapter or their own definition.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/Platform.h"

namespace qm {

struct LocalTimeOfDay {
  LocalDateTime date_time;
  int weekday = 0;  // 0 Sunday ... 6 Saturday
};

// The wall-clock time in the user's time zone at `unix_seconds` (seconds since 1970-01-01
// UTC); nothing when the platform cannot say (an instant out of its range).
std::optional<LocalTimeOfDay> LocalTimeOf(std::int64_t unix_seconds);

}  // namespace qm
