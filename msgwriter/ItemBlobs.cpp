// Recurrence patterns and address-carrying entry ids, laid out as Outlook writes them.
#include "msgwriter/ItemBlobs.h"

#include "converter/FormatConstants.h"
#include "msgwriter/MessageWriter.h"

namespace qm::testing {

namespace {

// Appends the low 16 bits of v, low byte first, and drops the higher bits; for example 0x3004
// becomes 04 30.
void U16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Appends all four bytes of v, least significant first.
void U32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

// Writes the fields in one fixed order with no padding, so the blob's length depends only on how
// many values `specific` holds, on `deleted` and on `appointment`.
std::vector<std::uint8_t> RecurrenceBlob::Build() const {
  std::vector<std::uint8_t> b;
  U16(b, 0x3004);  // reader and writer versions
  U16(b, 0x3004);
  U16(b, frequency);
  U16(b, pattern_type);
  U16(b, 0);  // Gregorian
  U32(b, 0);  // first date-time
  U32(b, period);
  U32(b, 0);  // not sliding
  // Each value in `specific` is written as is; the default {0x20} adds one 32-bit field.
  for (std::uint32_t v : specific)
    U32(b, v);
  U32(b, end_type);
  U32(b, occurrences);
  U32(b, 0);  // Sunday starts the week
  U32(b, deleted);
  // Writes `deleted` dates on consecutive days, 1440 minutes apart, starting at start_date; for
  // example, deleted = 2 gives start_date and start_date + 1440, and uint32 arithmetic wraps past
  // its range.
  for (std::uint32_t i = 0; i < deleted; ++i)
    U32(b, start_date + i * 1440);
  // A count of zero, so no list of modified dates follows.
  U32(b, 0);  // modified instances
  U32(b, start_date);
  U32(b, end_date);
  if (appointment) {
    // The appointment part: these two version values, the start and end times of day in minutes
    // (720 and 780 by default), then a 16-bit zero count and two zero 32-bit fields.
    U32(b, 0x3006);
    U32(b, 0x3009);
    U32(b, start_minutes);
    U32(b, end_minutes);
    U16(b, 0);  // no exceptions
    U32(b, 0);
    U32(b, 0);
  }
  return b;
}

// Lays out 4 zero flag bytes, the provider UID, a 16-bit zero, then 16-bit flags carrying
// kOneOffUnicode only when `unicode` is set, then name, address type and address, each terminated.
std::vector<std::uint8_t> OneOffEntryId(std::string_view name, std::string_view address_type,
                                        std::string_view address, bool unicode) {
  std::vector<std::uint8_t> id(4, 0);
  id.insert(id.end(), msg::kOneOffProviderUid.begin(), msg::kOneOffProviderUid.end());
  U16(id, 0);
  U16(id, unicode ? msg::kOneOffUnicode : 0);
  for (std::string_view s : {name, address_type, address}) {
    // Unicode strings end with a 2-byte zero after their UTF-16LE bytes; the other strings keep
    // their bytes as given and end with one zero byte.
    if (unicode) {
      const std::vector<std::uint8_t> utf16 = Utf16LeBytes(s);
      id.insert(id.end(), utf16.begin(), utf16.end());
      U16(id, 0);
    } else {
      id.insert(id.end(), s.begin(), s.end());
      id.push_back(0);
    }
  }
  return id;
}

// Lays out 4 zero flag bytes, the provider UID, the type byte, and then the embedded id copied
// byte for byte.
std::vector<std::uint8_t> WrappedEntryId(std::uint8_t type,
                                         const std::vector<std::uint8_t>& embedded) {
  std::vector<std::uint8_t> id(4, 0);
  id.insert(id.end(), msg::kWrappedEntryIdProviderUid.begin(),
            msg::kWrappedEntryIdProviderUid.end());
  id.push_back(type);
  id.insert(id.end(), embedded.begin(), embedded.end());
  return id;
}

}  // namespace qm::testing
