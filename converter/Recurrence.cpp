// The recurrence pattern's fixed layout: versions, frequency, pattern type, calendar, first
// date, period, sliding flag, the pattern type's own fields, the end, the first day of the
// week, the deleted and modified instance dates, the start and end dates; an appointment's
// pattern goes on with its own versions and the times of day.
#include "converter/Recurrence.h"

#include <array>
#include <cstdio>
#include <vector>

#include "text/CivilDate.h"

namespace qm {

namespace {

// The reader version must match exactly; the writer version only has to be present.
constexpr std::uint16_t kReaderVersion = 0x3004;
constexpr std::uint32_t kAppointmentReaderVersion = 0x3006;

// The frequencies that need telling apart from the pattern type (weekly and monthly do not).
constexpr std::uint16_t kDaily = 0x200A;
// ReadRecurrence accepts every frequency from kDaily to kYearly inclusive. Only kYearly changes
// the text.
constexpr std::uint16_t kYearly = 0x200D;

constexpr std::uint16_t kPatternDay = 0x0000;
constexpr std::uint16_t kPatternWeek = 0x0001;
constexpr std::uint16_t kPatternMonth = 0x0002;
constexpr std::uint16_t kPatternMonthEnd = 0x0003;
constexpr std::uint16_t kPatternMonthNth = 0x0004;

// Any other end type adds nothing after the start date.
constexpr std::uint32_t kEndAfterDate = 0x2021;
constexpr std::uint32_t kEndAfterCount = 0x2022;

constexpr std::uint32_t kMinutesPerDay = 24 * 60;
// Bit i stands for kDayNames[i], so 0x3E covers bits 1–5 and kWeekend (0x41) covers bits 0 and 6,
// Sunday and Saturday.
constexpr std::uint32_t kEveryWeekday = 0x3E;  // Monday to Friday
// All seven bits. It also clears higher bits of a stored mask.
constexpr std::uint32_t kEveryDay = 0x7F;
constexpr std::uint32_t kWeekend = 0x41;

constexpr std::array<const char*, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
// Indexed by nth - 1, so an nth of 5 reads "last".
constexpr std::array<const char*, 5> kNth = {"first", "second", "third", "fourth", "last"};

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // at_ never passes the end of bytes_, so the subtraction cannot wrap.
  bool Has(std::size_t n) const { return bytes_.size() - at_ >= n; }
  std::optional<std::uint16_t> U16() {
    if (!Has(2)) return std::nullopt;
    const auto v = static_cast<std::uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    at_ += 2;
    return v;
  }
  // Little-endian: the loop starts at the highest byte and shifts each lower byte in after it.
  std::optional<std::uint32_t> U32() {
    if (!Has(4)) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = 4; i-- > 0;)
      v = (v << 8) | bytes_[at_ + i];
    at_ += 4;
    return v;
  }
  // Skips `count` entries of `size` bytes; false when they are not all there.
  bool Skip(std::uint32_t count, std::size_t size) {
    // Dividing instead of multiplying keeps a huge count from overflowing. `size` must not be
    // zero.
    if (count > (bytes_.size() - at_) / size) return false;
    at_ += count * size;
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Converts minutes to whole days, then shifts them to days since 1970 for CivilFromDays; 134774 ×
// 1440 minutes gives day 0.
CivilDate DateOf(std::uint32_t minutes_since_1601) {
  constexpr std::int64_t kDays1601To1970 = 134774;
  return CivilFromDays(static_cast<std::int64_t>(minutes_since_1601 / kMinutesPerDay) -
                       kDays1601To1970);
}

std::string Clock(std::uint32_t minutes) {
  // The time wraps past midnight: 1500 minutes gives "1:00" and 545 gives "9:05". Hours are below
  // 24, so eight chars are enough.
  minutes %= kMinutesPerDay;
  char text[8];
  std::snprintf(text, sizeof text, "%u:%02u", minutes / 60, minutes % 60);
  return text;
}

// "Monday", "Monday and Thursday", "Monday, Wednesday and Friday".
std::string DayList(std::uint32_t mask) {
  std::vector<const char*> days;
  for (std::size_t i = 0; i < kDayNames.size(); ++i)
    if ((mask >> i) & 1u) days.push_back(kDayNames[i]);
  std::string text;
  for (std::size_t i = 0; i < days.size(); ++i) {
    if (i > 0) text += i + 1 == days.size() ? " and " : ", ";
    text += days[i];
  }
  return text;
}

// The day an nth pattern counts: a weekday, or "day", "weekday", "weekend day".
std::string NthDay(std::uint32_t mask) {
  // Only exact masks get the group words; 0x22, for example, gives "Monday and Friday".
  if (mask == kEveryDay) return "day";
  if (mask == kEveryWeekday) return "weekday";
  if (mask == kWeekend) return "weekend day";
  return DayList(mask);
}

std::string EveryMonths(std::uint32_t period) {
  // A period of 0 or 1 both read as "every month".
  return period <= 1 ? "every month" : "every " + std::to_string(period) + " months";
}

}  // namespace

std::string RecurrenceDate(std::uint32_t minutes_since_1601) {
  const CivilDate date = DateOf(minutes_since_1601);
  // Gives text such as "7 March 2021". The modulo keeps the month index in range.
  return std::to_string(date.day) + " " +
         kMonthNames[static_cast<std::size_t>(date.month - 1) % 12] + " " +
         std::to_string(date.year);
}

// Returns nullopt when a required field is missing or out of range. The appointment's times are
// optional.
std::optional<Recurrence> ReadRecurrence(std::span<const std::uint8_t> blob) {
  Reader in(blob);
  Recurrence r;
  const auto reader_version = in.U16();
  const auto writer_version = in.U16();
  const auto frequency = in.U16();
  const auto pattern_type = in.U16();
  const auto calendar = in.U16();
  const auto first_date_time = in.U32();
  const auto period = in.U32();
  const auto sliding = in.U32();
  // The fields are read in sequence, so if `sliding` is present every earlier field is too. That
  // is why the other header values can be dereferenced after this check.
  if (!sliding || *reader_version != kReaderVersion || !writer_version || !calendar ||
      !first_date_time)
    return std::nullopt;
  r.frequency = *frequency;
  r.pattern_type = *pattern_type;
  r.period = *period;
  if (r.frequency < kDaily || r.frequency > kYearly) return std::nullopt;

  switch (r.pattern_type) {
    case kPatternDay:
      break;
    case kPatternWeek: {
      const auto mask = in.U32();
      if (!mask) return std::nullopt;
      // The stored mask is cut to its seven day bits.
      r.days_of_week = *mask & kEveryDay;
      break;
    }
    case kPatternMonth:
    case kPatternMonthEnd:
    case 0x000A:  // the Hijri calendar's month patterns
    case 0x000C: {
      const auto day = in.U32();
      if (!day) return std::nullopt;
      r.day_of_month = *day;
      break;
    }
    case kPatternMonthNth:
    case 0x000B: {
      const auto mask = in.U32();
      const auto nth = in.U32();
      if (!nth) return std::nullopt;
      // `mask` was read before `nth`, so the check on `nth` covers it.
      r.days_of_week = *mask & kEveryDay;
      r.nth = *nth;
      break;
    }
    default:
      return std::nullopt;
  }
  const auto end_type = in.U32();
  const auto occurrences = in.U32();
  const auto first_day_of_week = in.U32();
  const auto deleted = in.U32();
  // The deleted and modified instance dates are skipped, not kept. A count larger than the bytes
  // left makes the blob invalid.
  if (!deleted || !in.Skip(*deleted, 4)) return std::nullopt;
  const auto modified = in.U32();
  if (!modified || !in.Skip(*modified, 4)) return std::nullopt;
  const auto start_date = in.U32();
  const auto end_date = in.U32();
  // `end_date` is read last, so its presence also covers `start_date`.
  if (!end_date || !end_type || !occurrences || !first_day_of_week) return std::nullopt;
  r.end_type = *end_type;
  r.occurrences = *occurrences;
  r.start_date = *start_date;
  r.end_date = *end_date;

  // An appointment's pattern carries its times of day.
  const auto reader_version2 = in.U32();
  const auto writer_version2 = in.U32();
  const auto start_offset = in.U32();
  const auto end_offset = in.U32();
  // Without this section, or with another reader version, the times stay unset and the pattern is
  // still returned. `end_offset` is read last, so its presence covers the other three.
  if (end_offset && *reader_version2 == kAppointmentReaderVersion && writer_version2) {
    r.start_minutes = *start_offset;
    r.end_minutes = *end_offset;
  }
  return r;
}

// Returns an empty string for a pattern it cannot describe. An example of a result: weekly, period
// 1, mask 0x14, times 540 and 570, ten occurrences gives "every Tuesday and Thursday from 9:00 to
// 9:30, from …, 10 times".
std::string DescribeRecurrence(const Recurrence& r, std::string_view time_zone) {
  std::string text;
  switch (r.pattern_type) {
    case kPatternDay: {
      // A daily period is in minutes: 2880 gives "every 2 days", and anything below 2880 gives
      // "every day".
      const std::uint32_t days = r.period / kMinutesPerDay;
      text = days <= 1 ? "every day" : "every " + std::to_string(days) + " days";
      break;
    }
    case kPatternWeek:
      if (r.days_of_week == 0) return {};
      // A weekly period counts weeks, and 0 reads as 1.
      if (r.period <= 1 && r.days_of_week == kEveryWeekday) {
        text = "every weekday";
      } else if (r.period <= 1) {
        text = "every " + DayList(r.days_of_week);
      } else {
        text = "every " + std::to_string(r.period) + " weeks on " + DayList(r.days_of_week);
      }
      break;
    case kPatternMonth:
      if (r.day_of_month < 1 || r.day_of_month > 31) return {};
      // A yearly pattern takes its month from the start date and ignores the period.
      if (r.frequency == kYearly) {
        text = "every " + std::to_string(r.day_of_month) + " " +
               kMonthNames[(DateOf(r.start_date).month - 1) % 12];
      } else {
        // For example, day 15 with period 3 gives "day 15 of every 3 months".
        text = "day " + std::to_string(r.day_of_month) + " of " + EveryMonths(r.period);
      }
      break;
    case kPatternMonthEnd:
      text = r.frequency == kYearly
                 ? std::string("the last day of ") +
                       kMonthNames[(DateOf(r.start_date).month - 1) % 12] + " every year"
                 : "the last day of " + EveryMonths(r.period);
      break;
    case kPatternMonthNth:
      if (r.nth < 1 || r.nth > 5 || r.days_of_week == 0) return {};
      text = std::string("the ") + kNth[r.nth - 1] + " " + NthDay(r.days_of_week) + " of ";
      text += r.frequency == kYearly
                  ? std::string(kMonthNames[(DateOf(r.start_date).month - 1) % 12]) + " every year"
                  : EveryMonths(r.period);
      break;
    default:
      return {};
  }
  // The times are added only when both are set. A time of 0 still counts as set.
  if (r.start_minutes && r.end_minutes) {
    text += " from " + Clock(*r.start_minutes) + " to " + Clock(*r.end_minutes);
    if (!time_zone.empty()) {
      text += ' ';
      // The zone is put in parentheses unless it already starts with one.
      if (time_zone.front() != '(') text += '(';
      text += time_zone;
      if (time_zone.front() != '(') text += ')';
    }
  }
  text += ", from " + RecurrenceDate(r.start_date);
  // The start date is always given. An end by count of 1 reads ", once", and a count of 0 adds
  // nothing.
  if (r.end_type == kEndAfterDate) {
    text += " until " + RecurrenceDate(r.end_date);
  } else if (r.end_type == kEndAfterCount && r.occurrences > 0) {
    text += r.occurrences == 1 ? ", once" : ", " + std::to_string(r.occurrences) + " times";
  }
  return text;
}

}  // namespace qm
