// The user's time zone, a platform service: the local date and time of an instant. The
// adapters hand it to the logic that needs it (adapters/files/PosixLocalTime.h on POSIX).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/Platform.h"

namespace qm {

struct LocalTimeOfDay {
  LocalDateTime date_time;
  int weekday = 0;  // 0 Sunday ... 6 Saturday
};

// The wall-clock time in the user's time zone at `unix_seconds` (seconds since 1970-01-01
// UTC); nothing when the platform cannot say (an instant out of its range).
using LocalTimeOf = std::function<std::optional<LocalTimeOfDay>(std::int64_t unix_seconds)>;

}  // namespace qm
