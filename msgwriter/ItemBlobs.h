// The binary values item classes keep, for test fixtures: recurrence patterns and the entry
// ids that carry an address (one-off ids, and the wrapped ids of distribution list members).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qm::testing {

// A recurrence pattern; by default weekly on Fridays from 12:00 to 13:00, without end.
struct RecurrenceBlob {
  std::uint16_t frequency = 0x200B;  // daily 0x200A, weekly, monthly 0x200C, yearly 0x200D
  std::uint16_t pattern_type = 1;    // day 0, week 1, month 2, month end 3, nth weekday 4
  std::uint32_t period = 1;
  std::vector<std::uint32_t> specific = {0x20};  // the pattern type's fields: Friday
  std::uint32_t end_type = 0x2023;               // by date 0x2021, by count 0x2022, never
  std::uint32_t occurrences = 10;
  std::uint32_t deleted = 0;     // deleted instances, each written as a date
  std::uint32_t start_date = 0;  // minutes since 1601-01-01
  std::uint32_t end_date = 0x5AE980DF;
  bool appointment = true;  // an appointment's part follows, with the times of day
  std::uint32_t start_minutes = 12 * 60;
  std::uint32_t end_minutes = 13 * 60;

  std::vector<std::uint8_t> Build() const;
};

// Minutes since 1601-01-01 of midnight of a day given as days since 1970-01-01.
constexpr std::uint32_t MinutesSince1601(std::uint32_t days_since_1970) {
  return (days_since_1970 + 134774) * 1440;
}

std::vector<std::uint8_t> OneOffEntryId(std::string_view name, std::string_view address_type,
                                        std::string_view address, bool unicode);
// `type`'s low four bits say what the embedded id is: 0 a one-off, 3 a contact.
std::vector<std::uint8_t> WrappedEntryId(std::uint8_t type,
                                         const std::vector<std::uint8_t>& embedded);

}  // namespace qm::testing
