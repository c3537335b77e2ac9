// The fields of appointments, meetings, contacts, tasks, distribution lists, notes and reports.
// Tags come from the message's own properties, named properties through its name-to-id map.
#include "mail/ItemFields.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

#include "converter/EntryId.h"
#include "converter/FormatConstants.h"
#include "converter/Message.h"
#include "converter/NameIdMap.h"
#include "converter/Recurrence.h"
#include "mail/Memo.h"
#include "text/CivilDate.h"

namespace qm::mail {

namespace {

using msg::PropertySet;

// Appointment state flags and the kinds of a busy status, a response, a task's status.
constexpr std::int32_t kStateMeeting = 0x1;
// Bits of the appointment state flags. A set meeting bit makes ReadAppointment print meeting rows
// even for a plain "IPM.Appointment" class, and a set canceled bit gives the status "Canceled"
// unless the class names a response.
constexpr std::int32_t kStateCanceled = 0x4;
// Indexed by the stored busy status. A value outside 0..4 prints no row; 2 prints "Busy".
constexpr std::array<const char*, 5> kBusyStatus = {"Free", "Tentative", "Busy", "Out of Office",
                                                    "Working Elsewhere"};
// Slot 0 is empty and ReadAppointment takes only values above 0, so a stored 0 gives no status. A
// stored 5 gives "Not yet responded".
constexpr std::array<const char*, 6> kResponseStatus = {
    "", "Meeting organizer", "Tentatively accepted", "Accepted", "Declined", "Not yet responded"};
// Indexed by the stored task status, for example 1 gives "In Progress".
constexpr std::array<const char*, 5> kTaskStatus = {"Not Started", "In Progress", "Completed",
                                                    "Waiting on someone else", "Deferred"};
// Stored importance 0, 1 or 2 picks Low, Normal or High. Any other value prints no Priority row.
constexpr std::array<const char*, 3> kImportance = {"Low", "Normal", "High"};

// Folds ASCII letters only; other bytes must match exactly. An empty prefix always matches.
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

// The class is the prefix itself or the prefix followed by a "." and a subclass.
bool IsClass(std::string_view cls, std::string_view prefix) {
  // The dot test makes "IPM.Task.X" count as "IPM.Task" and keeps "IPM.Taskforce" out. The
  // character after the prefix is read only when the class is longer, because the size check runs
  // first.
  return StartsWithIgnoreCase(cls, prefix) &&
         (cls.size() == prefix.size() || cls[prefix.size()] == '.');
}

// Strips only spaces, tabs, CR and LF. An empty or all-blank text gives "", which Add then drops.
std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Reads a message's tags and named properties, each read failing quietly.
class Properties {
 public:
  // Reads the name-to-id map once per Properties. When Lenient yields nothing, an empty map stands
  // in, so every named lookup finds no id and only tagged properties are read. The object keeps
  // references to message and local_time, so both must outlive it.
  Properties(const Message& message, const LocalTimeOf& local_time)
      : message_(message),
        local_time_(local_time),
        names_(Lenient([&] {
                 return std::optional(NameIdMap::Read(message.File()));
               }).value_or(NameIdMap())) {}

  // An instant as "Sent:" shows it, in the user's time zone; its day alone.
  std::string When(std::int64_t unix_seconds) const {
    // With no local-time function, or none that yields a value, the result is "", and Add then
    // leaves the row out.
    const std::optional<LocalTimeOfDay> local =
        local_time_ ? local_time_(unix_seconds) : std::nullopt;
    return local ? FormatSentTime(*local) : std::string();
  }
  // Same lookup as When, but FormatDate cuts the time of day off the "Sent:" form.
  std::string Day(std::int64_t unix_seconds) const {
    const std::optional<LocalTimeOfDay> local =
        local_time_ ? local_time_(unix_seconds) : std::nullopt;
    return local ? FormatDate(*local) : std::string();
  }

  // Missing or unreadable text comes back as "", already trimmed.
  std::string Text(std::uint16_t id) const {
    return Trimmed(Lenient([&] { return message_.GetText(id); }).value_or(""));
  }
  std::optional<std::int32_t> Int(std::uint16_t id) const {
    return Lenient([&] { return message_.GetInt32(id); });
  }
  std::optional<std::int64_t> Time(std::uint16_t id) const {
    return Lenient([&] { return message_.GetFileTime(id); });
  }

  // Named reads first map (set, lid) to a tag. With no mapping they return empty without touching
  // the message.
  std::string Text(const PropertySet& set, std::uint32_t lid) const {
    const auto id = names_.Find(set, lid);
    return id ? Text(*id) : std::string();
  }
  std::optional<std::int32_t> Int(const PropertySet& set, std::uint32_t lid) const {
    const auto id = names_.Find(set, lid);
    return id ? Int(*id) : std::nullopt;
  }
  std::optional<std::int64_t> Time(const PropertySet& set, std::uint32_t lid) const {
    const auto id = names_.Find(set, lid);
    return id ? Time(*id) : std::nullopt;
  }
  std::optional<bool> Bool(const PropertySet& set, std::uint32_t lid) const {
    const auto id = names_.Find(set, lid);
    if (!id) return std::nullopt;
    return Lenient([&] { return message_.GetBool(*id); });
  }
  std::optional<double> Double(const PropertySet& set, std::uint32_t lid) const {
    const auto id = names_.Find(set, lid);
    if (!id) return std::nullopt;
    return Lenient([&] { return message_.GetDouble(*id); });
  }
  std::optional<std::vector<std::uint8_t>> Binary(const PropertySet& set, std::uint32_t lid) const {
    const auto id = names_.Find(set, lid);
    if (!id) return std::nullopt;
    return Lenient([&] { return message_.GetBinary(*id); });
  }
  // A missing property gives an empty list, so the distribution-list loop then runs zero times.
  std::vector<std::vector<std::uint8_t>> Binaries(const PropertySet& set, std::uint32_t lid) const {
    const auto id = names_.Find(set, lid);
    if (!id) return {};
    return Lenient([&] { return message_.GetBinaries(*id); })
        .value_or(std::vector<std::vector<std::uint8_t>>());
  }
  // Exposed for reads the helpers above do not cover: recipients, attachments and the code page.
  const Message& message() const { return message_; }
  const LocalTimeOf& local_time() const { return local_time_; }

 private:
  const Message& message_;
  const LocalTimeOf& local_time_;
  NameIdMap names_;
};

// Every row goes through here, so a value that is empty after trimming adds no row. That is how
// each field prints only when it has a value.
void Add(std::vector<ItemField>& rows, std::string label, std::string value) {
  value = Trimmed(value);
  if (!value.empty()) rows.push_back({std::move(label), std::move(value)});
}

// A date stored as a calendar date (midnight UTC of the day meant) reads as that day wherever
// the run is: its day number, whatever the time zone.
std::string FormatFloatingDate(std::int64_t unix_seconds) {
  // Uses the UTC day number and never the local zone. For example, 946598400 is exactly day 10956,
  // 31 December 1999, and prints "Friday, December 31, 1999" in any zone. Only the date fields are
  // set, since FormatDate drops the time of day anyway.
  const std::int64_t days = DaysOf(unix_seconds);
  const CivilDate civil = CivilFromDays(days);
  LocalTimeOfDay date;
  date.date_time.year = static_cast<int>(civil.year);
  date.date_time.month = civil.month;
  date.date_time.day = civil.day;
  date.weekday = WeekdayOfDays(days);
  return FormatDate(date);
}

// Prefers the display name and falls back to the e-mail address. Recipients with neither are
// skipped, and the rest are joined by "; ".
std::string Listed(const std::vector<Recipient>& recipients, RecipientType type) {
  std::string line;
  for (const auto& r : recipients) {
    if (r.type != type) continue;
    const std::string name = r.display_name.empty() ? r.email : r.display_name;
    if (name.empty()) continue;
    if (!line.empty()) line += "; ";
    line += name;
  }
  return line;
}

// Whole hours print as an integer, with "hour" for 1. Anything else prints with two decimals: 480
// gives "8 hours" and 90 gives "1.50 hours".
std::string Hours(std::int32_t minutes) {
  if (minutes % 60 == 0) {
    const std::int32_t hours = minutes / 60;
    return std::to_string(hours) + (hours == 1 ? " hour" : " hours");
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.2f hours", minutes / 60.0);
  return text;
}

void ReadAppointment(const Properties& p, std::string_view cls, std::vector<ItemField>& rows) {
  using namespace msg;
  Add(rows, "Location:", p.Text(kPsetidAppointment, kLidLocation));

  // Each end of the range takes the first time found: the appointment set, then the common set,
  // then the plain tag.
  auto start = p.Time(kPsetidAppointment, kLidAppointmentStartWhole);
  if (!start) start = p.Time(kPsetidCommon, kLidCommonStart);
  if (!start) start = p.Time(kPidStartDate);
  auto end = p.Time(kPsetidAppointment, kLidAppointmentEndWhole);
  if (!end) end = p.Time(kPsetidCommon, kLidCommonEnd);
  if (!end) end = p.Time(kPidEndDate);
  // A true subtype marks an all-day event, so both ends print as local days without a time.
  const bool all_day = p.Bool(kPsetidAppointment, kLidAppointmentSubType).value_or(false);
  if (all_day) {
    // An all-day event ends at the midnight after its last day; that day is the one shown.
    if (start) Add(rows, "Start:", p.Day(*start) + " (all day)");
    // Stepping back one second lands in the last day. For example, end 1673049600 (7 January 00:00
    // UTC) minus 1 falls on Friday, January 6, 2023. An end that is not after the start prints no
    // End row.
    if (end && (!start || *end > *start)) Add(rows, "End:", p.Day(*end - 1));
  } else {
    if (start) Add(rows, "Start:", p.When(*start));
    if (end) Add(rows, "End:", p.When(*end));
  }

  // The readable blob wins. The stored text pattern is used only when the blob is absent or
  // unreadable and the Recurring flag is set.
  std::string recurrence;
  if (const auto blob = p.Binary(kPsetidAppointment, kLidAppointmentRecur)) {
    // The pattern's times of day are those of the zone it was made in, which need not be the
    // run's: the zone is named with them.
    if (const auto pattern = ReadRecurrence(*blob))
      recurrence =
          DescribeRecurrence(*pattern, p.Text(kPsetidAppointment, kLidTimeZoneDescription));
  }
  // Outlook keeps the pattern in its own words too; they serve where the blob is not readable.
  if (recurrence.empty() && p.Bool(kPsetidAppointment, kLidRecurring).value_or(false))
    recurrence = p.Text(kPsetidAppointment, kLidRecurrencePattern);
  Add(rows, "Recurrence:", recurrence);

  // Out-of-range or missing busy values print nothing, so the index is never out of bounds.
  if (const auto busy = p.Int(kPsetidAppointment, kLidBusyStatus);
      busy && *busy >= 0 && static_cast<std::size_t>(*busy) < kBusyStatus.size())
    Add(rows, "Show Time As:", kBusyStatus[static_cast<std::size_t>(*busy)]);

  // A missing flags value counts as 0, with neither bit set.
  const std::int32_t state = p.Int(kPsetidAppointment, kLidAppointmentStateFlags).value_or(0);
  const bool meeting_class = IsClass(cls, "IPM.Schedule.Meeting");
  const bool meeting = meeting_class || (state & kStateMeeting) != 0;
  // A plain appointment without the meeting bit stops here, so it prints no Organizer, attendee or
  // status rows.
  if (!meeting) return;

  // A response comes from the attendee who answered, whom the From line names; requests,
  // updates and cancellations come from the organizer.
  if (!IsClass(cls, "IPM.Schedule.Meeting.Resp")) {
    // The sent-representing name is preferred, with the sender name as fallback.
    std::string organizer = p.Text(kPidSentRepresentingName);
    if (organizer.empty()) organizer = p.Text(kPidSenderName);
    Add(rows, "Organizer:", organizer);
  }

  // The recipient table is read at most once, and only if an attendee string is missing. A failed
  // read counts as no recipients.
  std::optional<std::vector<Recipient>> recipients;
  // The returned reference points into `recipients`, which lives until the function returns, so
  // both callers can use it.
  auto recipients_of = [&]() -> const std::vector<Recipient>& {
    if (!recipients)
      recipients = Lenient([&] {
                     return std::optional(p.message().Recipients());
                   }).value_or(std::vector<Recipient>());
    return *recipients;
  };
  // The stored attendee strings take precedence over the To and Cc recipients.
  std::string required = p.Text(kPsetidAppointment, kLidToAttendeesString);
  if (required.empty()) required = Listed(recipients_of(), RecipientType::kTo);
  Add(rows, "Required Attendees:", required);
  std::string optional = p.Text(kPsetidAppointment, kLidCcAttendeesString);
  if (optional.empty()) optional = Listed(recipients_of(), RecipientType::kCc);
  Add(rows, "Optional Attendees:", optional);

  // Order matters. A response class decides first, then cancellation by class or flag, then the
  // stored response status.
  std::string status;
  if (IsClass(cls, "IPM.Schedule.Meeting.Resp.Pos")) {
    status = "Accepted";
  } else if (IsClass(cls, "IPM.Schedule.Meeting.Resp.Tent")) {
    status = "Tentatively accepted";
  } else if (IsClass(cls, "IPM.Schedule.Meeting.Resp.Neg")) {
    status = "Declined";
  } else if (IsClass(cls, "IPM.Schedule.Meeting.Canceled") || (state & kStateCanceled) != 0) {
    status = "Canceled";
  } else if (const auto response = p.Int(kPsetidAppointment, kLidResponseStatus);
             response && *response > 0 &&
             static_cast<std::size_t>(*response) < kResponseStatus.size()) {
    status = kResponseStatus[static_cast<std::size_t>(*response)];
  }
  Add(rows, "Meeting Status:", status);
}

// "Name <address>" for a contact's e-mail address, or what of it is there. The display name
// Outlook makes often holds the address already ("Name (name@example.com)").
std::string EmailLine(const std::string& display_name, const std::string& address) {
  // An address that is empty or starts with "/" is not shown; the display name alone is returned.
  const bool usable = !address.empty() && address.front() != '/';
  if (!usable) return display_name;
  if (display_name.empty() || display_name == address) return address;
  if (display_name.find(address) != std::string::npos) return display_name;
  return display_name + " <" + address + ">";
}

// Street, then "City State Postcode", then the country, on one line.
std::string AddressLine(const std::array<std::string, 5>& street_city_state_code_country) {
  const auto& [street, city, state, code, country] = street_city_state_code_country;
  // City, state and postcode are joined by spaces, then street, town and country by ", ". For
  // example, street "12 Lazy Dog Lane", city "Springfield", code "01234" and country "United
  // States" give "12 Lazy Dog Lane, Springfield 01234, United States".
  std::string town = city;
  for (const std::string& part : {state, code}) {
    if (part.empty()) continue;
    if (!town.empty()) town += ' ';
    town += part;
  }
  std::string line;
  for (const std::string& part : {street, town, country}) {
    if (part.empty()) continue;
    if (!line.empty()) line += ", ";
    line += part;
  }
  return line;
}

// A full address stored as one text with line breaks, on one line.
std::string JoinedLines(const std::string& text) {
  // Splits at each CR or LF and drops empty pieces, so a CRLF pair adds no extra separator. For
  // example, "1 Main St\r\nTown" gives "1 Main St, Town".
  std::string line;
  std::size_t start = 0;
  // `<=` lets the piece after the last break be read. When end reaches text.size(), start becomes
  // size+1 and the loop stops.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string part = Trimmed(std::string_view(text).substr(start, end - start));
    if (!part.empty()) {
      if (!line.empty()) line += ", ";
      line += part;
    }
    start = end + 1;
  }
  return line;
}

void ReadContact(const Properties& p, std::vector<ItemField>& rows) {
  using namespace msg;
  // Without a display name, the non-empty parts are joined by single spaces in the order prefix,
  // given, middle, surname, generation.
  std::string full_name = p.Text(kPidDisplayName);
  if (full_name.empty()) {
    for (std::uint16_t id :
         {kPidDisplayNamePrefix, kPidGivenName, kPidMiddleName, kPidSurname, kPidGeneration}) {
      const std::string part = p.Text(id);
      if (part.empty()) continue;
      if (!full_name.empty()) full_name += ' ';
      full_name += part;
    }
  }
  Add(rows, "Full Name:", full_name);
  Add(rows, "Nickname:", p.Text(kPidNickname));
  Add(rows, "Company:", p.Text(kPidCompanyName));
  Add(rows, "Job Title:", p.Text(kPidTitle));
  Add(rows, "Department:", p.Text(kPidDepartmentName));
  Add(rows, "Office:", p.Text(kPidOfficeLocation));

  // There are three e-mail slots, kLidEmailStep ids apart. They are labelled "E-mail:", "E-mail
  // 2:" and "E-mail 3:", and a slot with no usable text prints nothing.
  for (std::uint32_t n = 0; n < 3; ++n) {
    const std::uint32_t step = n * kLidEmailStep;
    std::string name = p.Text(kPsetidAddress, kLidEmail1DisplayName + step);
    if (name.empty()) name = p.Text(kPsetidAddress, kLidEmail1OriginalDisplayName + step);
    const std::string address = p.Text(kPsetidAddress, kLidEmail1EmailAddress + step);
    Add(rows, n == 0 ? "E-mail:" : "E-mail " + std::to_string(n + 1) + ":",
        EmailLine(name, address));
  }
  Add(rows, "IM Address:", p.Text(kPsetidAddress, kLidInstantMessagingAddress));

  struct Phone {
    const char* label;
    std::uint16_t id;
  };
  // The order of this list is the order the phone rows print in.
  for (const Phone& phone : std::initializer_list<Phone>{
           {"Business:", kPidBusinessTelephoneNumber},
           {"Business 2:", kPidBusiness2TelephoneNumber},
           {"Home:", kPidHomeTelephoneNumber},
           {"Home 2:", kPidHome2TelephoneNumber},
           {"Mobile:", kPidMobileTelephoneNumber},
           {"Business Fax:", kPidBusinessFaxNumber},
           {"Home Fax:", kPidHomeFaxNumber},
           {"Other Fax:", kPidPrimaryFaxNumber},
           {"Company Main:", kPidCompanyMainTelephoneNumber},
           {"Primary:", kPidPrimaryTelephoneNumber},
           {"Assistant:", kPidAssistantTelephoneNumber},
           {"Car:", kPidCarTelephoneNumber},
           {"Pager:", kPidPagerTelephoneNumber},
           {"Callback:", kPidCallbackTelephoneNumber},
           {"Radio:", kPidRadioTelephoneNumber},
           {"ISDN:", kPidIsdnNumber},
           {"Telex:", kPidTelexNumber},
           {"TTY/TDD:", kPidTtyTddPhoneNumber},
           {"Other:", kPidOtherTelephoneNumber},
       })
    Add(rows, phone.label, p.Text(phone.id));

  // Tried in turn: the named work fields, then the tagged address fields, then the single
  // work-address text joined into one line.
  std::string business = AddressLine({p.Text(kPsetidAddress, kLidWorkAddressStreet),
                                      p.Text(kPsetidAddress, kLidWorkAddressCity),
                                      p.Text(kPsetidAddress, kLidWorkAddressState),
                                      p.Text(kPsetidAddress, kLidWorkAddressPostalCode),
                                      p.Text(kPsetidAddress, kLidWorkAddressCountry)});
  if (business.empty())
    business =
        AddressLine({p.Text(kPidStreetAddress), p.Text(kPidLocality), p.Text(kPidStateOrProvince),
                     p.Text(kPidPostalCode), p.Text(kPidCountry)});
  if (business.empty()) business = JoinedLines(p.Text(kPsetidAddress, kLidWorkAddress));
  Add(rows, "Business Address:", business);
  std::string home =
      AddressLine({p.Text(kPidHomeAddressStreet), p.Text(kPidHomeAddressCity),
                   p.Text(kPidHomeAddressStateOrProvince), p.Text(kPidHomeAddressPostalCode),
                   p.Text(kPidHomeAddressCountry)});
  if (home.empty()) home = JoinedLines(p.Text(kPsetidAddress, kLidHomeAddress));
  Add(rows, "Home Address:", home);
  std::string other =
      AddressLine({p.Text(kPidOtherAddressStreet), p.Text(kPidOtherAddressCity),
                   p.Text(kPidOtherAddressStateOrProvince), p.Text(kPidOtherAddressPostalCode),
                   p.Text(kPidOtherAddressCountry)});
  if (other.empty()) other = JoinedLines(p.Text(kPsetidAddress, kLidOtherAddress));
  Add(rows, "Other Address:", other);

  // Tried in turn: the named web page, then the business home page, then the personal one.
  std::string web = p.Text(kPsetidAddress, kLidHtml);
  if (web.empty()) web = p.Text(kPidBusinessHomePage);
  if (web.empty()) web = p.Text(kPidPersonalHomePage);
  Add(rows, "Web Page:", web);
  if (const auto birthday = p.Time(kPidBirthday))
    Add(rows, "Birthday:", FormatFloatingDate(*birthday));
  if (const auto anniversary = p.Time(kPidWeddingAnniversary))
    Add(rows, "Anniversary:", FormatFloatingDate(*anniversary));
  Add(rows, "Spouse/Partner:", p.Text(kPidSpouseName));
  Add(rows, "Manager's Name:", p.Text(kPidManagerName));
  Add(rows, "Assistant's Name:", p.Text(kPidAssistant));
}

void ReadTask(const Properties& p, std::vector<ItemField>& rows) {
  using namespace msg;
  // A task's dates are calendar dates, stored as midnight UTC of the day meant.
  if (const auto start = p.Time(kPsetidTask, kLidTaskStartDate))
    Add(rows, "Start Date:", FormatFloatingDate(*start));
  if (const auto due = p.Time(kPsetidTask, kLidTaskDueDate))
    Add(rows, "Due Date:", FormatFloatingDate(*due));
  const auto status = p.Int(kPsetidTask, kLidTaskStatus);
  if (status && *status >= 0 && static_cast<std::size_t>(*status) < kTaskStatus.size())
    Add(rows, "Status:", kTaskStatus[static_cast<std::size_t>(*status)]);
  if (const auto importance = p.Int(kPidImportance);
      importance && *importance >= 0 && static_cast<std::size_t>(*importance) < kImportance.size())
    Add(rows, "Priority:", kImportance[static_cast<std::size_t>(*importance)]);
  // Stored as a fraction from 0 to 1. Values that are not finite or are out of range are skipped.
  // 0.25 becomes lround(25.0), printed as "25%".
  if (const auto done = p.Double(kPsetidTask, kLidPercentComplete);
      done && std::isfinite(*done) && *done >= 0 && *done <= 1)
    Add(rows, "% Complete:", std::to_string(static_cast<int>(std::lround(*done * 100))) + "%");
  Add(rows, "Owner:", p.Text(kPsetidTask, kLidTaskOwner));
  // Effort is stored in minutes. Zero or negative values print no row.
  if (const auto total = p.Int(kPsetidTask, kLidTaskEstimatedEffort); total && *total > 0)
    Add(rows, "Total Work:", Hours(*total));
  if (const auto actual = p.Int(kPsetidTask, kLidTaskActualEffort); actual && *actual > 0)
    Add(rows, "Actual Work:", Hours(*actual));
  if (const auto completed = p.Time(kPsetidTask, kLidTaskDateCompleted))
    Add(rows, "Date Completed:", FormatFloatingDate(*completed));
}

void ReadDistributionList(const Properties& p, std::vector<ItemField>& rows) {
  using namespace msg;
  // Passed to the entry-id readers so they can decode non-Unicode names.
  const std::uint32_t code_page = p.message().CodePage();
  const auto members = p.Binaries(kPsetidAddress, kLidDistributionListMembers);
  const auto one_offs = p.Binaries(kPsetidAddress, kLidDistributionListOneOffMembers);
  // Each member has its entry id in one list and, at the same place, a one-off id with its
  // name and address in the other; a member pointing at a contact is named by the second.
  const std::size_t count = std::max(members.size(), one_offs.size());
  bool first = true;
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<OneOffAddress> member;
    // The member entry id is tried first. Only when it gives no address is the one-off at the same
    // index used. If both fail, the entry is skipped.
    if (i < members.size()) member = ReadMemberEntryId(members[i], code_page);
    if (!member && i < one_offs.size()) member = ReadOneOffEntryId(one_offs[i], code_page);
    if (!member) continue;
    const std::string line = EmailLine(Trimmed(member->display_name), Trimmed(member->address));
    if (line.empty()) continue;
    // Only the first printed member carries the label; later lines have an empty label. `first`
    // changes only after a row is pushed, so skipped entries never take the label.
    rows.push_back({first ? "Members:" : "", line});
    first = false;
  }
}

void ReadReport(const Properties& p, std::string_view cls, ItemFields& fields) {
  using namespace msg;
  std::string kind;
  std::string text;
  const auto report_time = p.Time(kPidReportTime);
  const std::string when = report_time ? " on " + p.When(*report_time) : "";
  // Suffixes are compared without regard to case, by matching the class's tail. An unknown suffix
  // leaves kind and text empty, so no Report row prints and only the stored report text can fill
  // report_text.
  if (cls.size() >= 4 && StartsWithIgnoreCase(cls.substr(cls.size() - 4), ".NDR")) {
    kind = "Undeliverable";
    text = "Your message did not reach some or all of the intended recipients.";
  } else if (cls.size() >= 7 && StartsWithIgnoreCase(cls.substr(cls.size() - 7), ".IPNNRN")) {
    kind = "Not read";
    text = "Your message was deleted without being read" + when + ".";
  } else if (cls.size() >= 6 && StartsWithIgnoreCase(cls.substr(cls.size() - 6), ".IPNRN")) {
    kind = "Read";
    text = "Your message was read" + when + ".";
  } else if (cls.size() >= 3 && StartsWithIgnoreCase(cls.substr(cls.size() - 3), ".DR")) {
    kind = "Delivered";
    text = "Your message has been delivered to the following recipients:";
  }
  Add(fields.rows, "Report:", kind);
  Add(fields.rows, "Original Subject:", p.Text(kPidOriginalSubject));
  Add(fields.rows, "Original To:", p.Text(kPidOriginalDisplayTo));
  if (const auto sent = p.Time(kPidOriginalSubmitTime))
    Add(fields.rows, "Original Sent:", p.When(*sent));

  // Below the sentence, the recipients the report is about, each with the reason given.
  const std::string report_text = p.Text(kPidReportText);
  std::string lines;
  const auto recipients = Lenient([&] {
    const Message& m = p.message();
    return std::optional(m.Recipients());
  });
  // Only undeliverable and delivery reports list the recipients. Each goes on its own line,
  // indented four spaces.
  if (recipients && (kind == "Undeliverable" || kind == "Delivered")) {
    for (const auto& r : *recipients) {
      const std::string who = EmailLine(r.display_name, r.email);
      if (!who.empty()) lines += "\r\n    " + who;
    }
  }
  // The sentence is followed by CRLF and then the recipient lines, each of which starts with its
  // own CRLF.
  if (!text.empty()) fields.report_text = text + (lines.empty() ? "" : "\r\n" + lines);
  if (!report_text.empty()) {
    // The stored report text follows after an empty line. When no sentence was chosen, it stands
    // alone.
    if (!fields.report_text.empty()) fields.report_text += "\r\n\r\n";
    fields.report_text += report_text;
  }
}

}  // namespace

// Checked in order. Meeting classes count as appointments, "REPORT." is matched as a prefix, and
// every other class, such as "IPM.Note.Custom", counts as mail.
ItemKind KindOfClass(std::string_view cls) {
  if (IsClass(cls, "IPM.Appointment") || IsClass(cls, "IPM.Schedule.Meeting"))
    return ItemKind::kAppointment;
  if (IsClass(cls, "IPM.Contact")) return ItemKind::kContact;
  if (IsClass(cls, "IPM.Task") || IsClass(cls, "IPM.TaskRequest")) return ItemKind::kTask;
  if (IsClass(cls, "IPM.DistList")) return ItemKind::kDistributionList;
  if (IsClass(cls, "IPM.StickyNote")) return ItemKind::kStickyNote;
  if (StartsWithIgnoreCase(cls, "REPORT.")) return ItemKind::kReport;
  return ItemKind::kMail;
}

ItemFields ReadItemFields(const Message& message, const LocalTimeOf& local_time) {
  ItemFields fields;
  const std::string cls =
      Trimmed(Lenient([&] { return message.GetText(msg::kPidMessageClass); }).value_or(""));
  fields.kind = KindOfClass(cls);
  // Mail returns before the name-to-id map is read, since it prints no class fields.
  if (fields.kind == ItemKind::kMail) return fields;
  const Properties p(message, local_time);
  switch (fields.kind) {
    case ItemKind::kAppointment:
      ReadAppointment(p, cls, fields.rows);
      break;
    case ItemKind::kContact:
      ReadContact(p, fields.rows);
      break;
    case ItemKind::kTask:
      ReadTask(p, fields.rows);
      // If the task request's own properties gave no rows, only the first embedded item is read,
      // even if it gives none either.
      if (fields.rows.empty()) {
        // A task request carries the task itself as an attached item.
        const auto attachments = Lenient([&] {
                                   return std::optional(message.Attachments());
                                 }).value_or(std::vector<Attachment>());
        for (const Attachment& a : attachments) {
          if (!a.embedded) continue;
          // The temporary Properties lives until the end of this statement, so its references stay
          // valid for the whole of ReadTask.
          ReadTask(Properties(*a.embedded, local_time), fields.rows);
          break;
        }
      }
      break;
    case ItemKind::kDistributionList:
      ReadDistributionList(p, fields.rows);
      break;
    case ItemKind::kStickyNote:
      if (const auto modified = p.Time(msg::kPidLastModificationTime))
        Add(fields.rows, "Modified:", p.When(*modified));
      break;
    case ItemKind::kReport:
      ReadReport(p, cls, fields);
      break;
    case ItemKind::kMail:
      break;
  }
  return fields;
}

// Each row is printed as label, TAB, value, CRLF. A row with an empty label starts with a tab.
std::string FieldLines(const std::vector<ItemField>& rows) {
  std::string text;
  for (const auto& row : rows) {
    text += row.label;
    text += '\t';
    text += row.value;
    text += "\r\n";
  }
  return text;
}

// Removes the last two space-separated words, the time and its AM or PM. For example, "Monday,
// December 6, 2021 7:05 PM" becomes "Monday, December 6, 2021". Text with fewer spaces is returned
// as far as it got.
std::string FormatDate(const LocalTimeOfDay& local_time) {
  // The "Sent:" form without its time of day: "Monday, December 6, 2021".
  std::string text = FormatSentTime(local_time);
  for (int i = 0; i < 2; ++i) {
    const auto space = text.rfind(' ');
    if (space == std::string::npos) return text;
    text.erase(space);
  }
  return text;
}

}  // namespace qm::mail
