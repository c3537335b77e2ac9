// Days since 1970-01-01 as a date of the proleptic Gregorian calendar, and its weekday: one
// routine for every date the system prints (after H. Hinnant's civil-from-days).
#pragma once

#include <cstdint>

namespace qm {

struct CivilDate {
  std::int64_t year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
};

inline CivilDate CivilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<std::int64_t>(days - era * 146097);
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t mp = (5 * day_of_year + 2) / 153;
  CivilDate date;
  date.day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  date.year = year_of_era + era * 400 + (date.month <= 2 ? 1 : 0);
  return date;
}

// 0 Sunday ... 6 Saturday; 1970-01-01 was a Thursday.
inline int WeekdayOfDays(std::int64_t days) {
  return static_cast<int>(((days % 7) + 11) % 7);
}

// The days since 1970-01-01 of a UTC instant (rounded down).
inline std::int64_t DaysOf(std::int64_t unix_seconds) {
  return unix_seconds / 86400 - (unix_seconds % 86400 < 0 ? 1 : 0);
}

}  // namespace qm
