// The user's time zone on POSIX: the C library's local time, which follows TZ and the system's
// zone files.
#include "adapters/files/PosixLocalTime.h"

#include <time.h>

namespace qm {

std::optional<LocalTimeOfDay> PosixLocalTime(std::int64_t unix_seconds) {
  const auto seconds = static_cast<time_t>(unix_seconds);
  tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
  LocalTimeOfDay out;
  out.date_time = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour,        local.tm_min,     local.tm_sec};
  out.weekday = local.tm_wday;
  return out;
}

}  // namespace qm
