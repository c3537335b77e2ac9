// The recurrence pattern of an appointment or a task, read from its stored blob, and the
// pattern in words as a calendar shows it ("every Friday from 12:00 to 13:00, from 6 January
// 2023").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm {

struct Recurrence {
  std::uint16_t frequency = 0;     // daily, weekly, monthly, yearly
  std::uint16_t pattern_type = 0;  // day, week, month, month end, nth weekday of the month
  std::uint32_t period = 0;        // minutes (daily), weeks, or months
  std::uint32_t days_of_week = 0;  // bit 0 Sunday .. bit 6 Saturday
  std::uint32_t day_of_month = 0;  // month patterns
  std::uint32_t nth = 0;           // 1-4, 5 the last
  std::uint32_t end_type = 0;
  std::uint32_t occurrences = 0;
  std::uint32_t start_date = 0;  // minutes since 1601-01-01, a local midnight
  std::uint32_t end_date = 0;
  // An appointment's times of day, in minutes after its local midnight.
  std::optional<std::uint32_t> start_minutes;
  std::optional<std::uint32_t> end_minutes;
};

// Reads a recurrence blob (the pattern, optionally followed by an appointment's part). The
// bytes come from the file: nullopt for any version, kind or length that is not as written.
std::optional<Recurrence> ReadRecurrence(std::span<const std::uint8_t> blob);

// The pattern in words; empty when it is of a kind not described (a Hijri calendar's). The
// times of day are those of the zone the pattern was made in; `time_zone` (as Outlook names it,
// "(UTC+09:00) Osaka, Sapporo, Tokyo") follows them when given.
std::string DescribeRecurrence(const Recurrence& recurrence, std::string_view time_zone = {});

// "6 January 2023" for a count of minutes since 1601-01-01.
std::string RecurrenceDate(std::uint32_t minutes_since_1601);

}  // namespace qm
