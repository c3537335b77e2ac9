// The user's time zone on POSIX (the TZ variable, else the system's zone).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/LocalTime.h"

namespace qm {

// A LocalTimeOf.
std::optional<LocalTimeOfDay> PosixLocalTime(std::int64_t unix_seconds);

}  // namespace qm
