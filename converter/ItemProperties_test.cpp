// What the item classes are read from: the name-to-id map, multi-valued binaries, the
// addresses inside entry ids and the recurrence pattern — each from files or bytes that may be
// damaged, so every length and offset in them is checked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "converter/EntryId.h"
#include "converter/FormatConstants.h"
#include "converter/Message.h"
#include "converter/NameIdMap.h"
#include "converter/Recurrence.h"
#include "msgwriter/CompoundFileWriter.h"
#include "msgwriter/MessageWriter.h"

namespace qm {
namespace {

using testing::CfbEntry;
using testing::MessageBuilder;
using Bytes = std::vector<std::uint8_t>;

void U16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void U32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

TEST(NameIdMapTest, NamedPropertiesResolveToTheIdsTheMessageGaveThem) {
  MessageBuilder builder;
  const std::uint16_t keywords = builder.AddNamedProperty("Keywords");
  const std::uint16_t location =
      builder.AddNamedProperty(msg::kPsetidAppointment, msg::kLidLocation);
  const std::uint16_t due = builder.AddNamedProperty(msg::kPsetidTask, msg::kLidTaskDueDate);
  const std::uint16_t email = builder.AddNamedProperty(msg::kPsetidAddress, msg::kLidLocation);
  builder.Props().SetUnicode(location, "A place");
  const Message m = Message::Load(builder.Build());
  const NameIdMap map = NameIdMap::Read(m.File());
  EXPECT_EQ(map.Size(), 4u);
  EXPECT_EQ(map.Find(msg::kPsPublicStrings, "Keywords"), keywords);
  EXPECT_EQ(map.Find(msg::kPsetidAppointment, msg::kLidLocation), location);
  EXPECT_EQ(map.Find(msg::kPsetidTask, msg::kLidTaskDueDate), due);
  // The same number in another set is another property.
  EXPECT_EQ(map.Find(msg::kPsetidAddress, msg::kLidLocation), email);
  EXPECT_EQ(map.Find(msg::kPsetidCommon, msg::kLidLocation), std::nullopt);
  EXPECT_EQ(map.Find(msg::kPsPublicStrings, "keywords"), std::nullopt);
  EXPECT_EQ(m.GetText(*map.Find(msg::kPsetidAppointment, msg::kLidLocation)), "A place");
}

// Entries whose set, name or id lies outside the map's streams are left out; the others
// still resolve. A file without a map has an empty one.
TEST(NameIdMapTest, DamagedEntriesAreLeftOut) {
  Bytes guids(msg::kPsetidTask.begin(), msg::kPsetidTask.end());
  Bytes entries;
  Bytes strings;
  U32(strings, 4);
  U16(strings, 'A');
  U16(strings, 'b');
  auto entry = [&](std::uint32_t key, std::uint32_t set_index, std::uint32_t property_index,
                   bool is_string) {
    U32(entries, key);
    U32(entries, (property_index << 16) | (set_index << 1) | (is_string ? 1u : 0u));
  };
  entry(msg::kLidTaskOwner, 3, 0, false);         // good: the first stored set
  entry(msg::kLidTaskStatus, 4, 1, false);        // a set past the GUID stream
  entry(0, 2, 2, true);                           // good: "Ab"
  entry(6, 2, 3, true);                           // a name whose length runs past the stream
  entry(0xFFFFFFF0u, 2, 4, true);                 // an offset far past the stream
  entry(msg::kLidTaskComplete, 0, 5, false);      // set index 0 names no set
  entry(msg::kLidTaskDueDate, 3, 0x7FFF, false);  // an id past the last property id
  entries.insert(entries.end(), {1, 2, 3});       // a partial entry

  MessageBuilder builder;
  CfbEntry root = builder.ToCompoundTree();
  CfbEntry& nameid = root.AddStorage(msg::kNameIdStorage);
  nameid.AddStream("__substg1.0_00020102", guids);
  nameid.AddStream("__substg1.0_00030102", entries);
  nameid.AddStream("__substg1.0_00040102", strings);
  const Message m = Message::Load(testing::WriteCompoundFile(root));
  const NameIdMap map = NameIdMap::Read(m.File());
  EXPECT_EQ(map.Size(), 2u);
  EXPECT_EQ(map.Find(msg::kPsetidTask, msg::kLidTaskOwner), 0x8000);
  EXPECT_EQ(map.Find(msg::kPsPublicStrings, "Ab"), 0x8002);

  CfbEntry bare = MessageBuilder().ToCompoundTree();
  bare.children.remove_if([](const CfbEntry& e) { return e.name == msg::kNameIdStorage; });
  const Message without = Message::Load(testing::WriteCompoundFile(bare));
  EXPECT_EQ(NameIdMap::Read(without.File()).Size(), 0u);
}

TEST(MultiValuedBinaryTest, ValuesReadFromTheirOwnStreams) {
  MessageBuilder builder;
  builder.Props().SetMultiBinary(0x8001, {{1, 2, 3}, {}, {4}});
  CfbEntry root = builder.ToCompoundTree();
  // A value whose stream is gone reads as empty; the count comes from the length stream.
  root.children.remove_if(
      [](const CfbEntry& e) { return e.name == "__substg1.0_80011102-00000002"; });
  const Message m = Message::Load(testing::WriteCompoundFile(root));
  EXPECT_EQ(m.GetBinaries(0x8001), (std::vector<Bytes>{{1, 2, 3}, {}, {}}));
  EXPECT_EQ(m.GetBinaries(0x8002), std::nullopt);
}

Bytes OneOff(std::string_view name, std::string_view type, std::string_view address, bool unicode) {
  Bytes id(4, 0);
  id.insert(id.end(), msg::kOneOffProviderUid.begin(), msg::kOneOffProviderUid.end());
  U16(id, 0);
  U16(id, unicode ? msg::kOneOffUnicode : 0);
  for (std::string_view s : {name, type, address}) {
    if (unicode) {
      const Bytes utf16 = testing::Utf16LeBytes(s);
      id.insert(id.end(), utf16.begin(), utf16.end());
      U16(id, 0);
    } else {
      id.insert(id.end(), s.begin(), s.end());
      id.push_back(0);
    }
  }
  return id;
}

Bytes Wrapped(std::uint8_t type, const Bytes& embedded) {
  Bytes id(4, 0);
  id.insert(id.end(), msg::kWrappedEntryIdProviderUid.begin(),
            msg::kWrappedEntryIdProviderUid.end());
  id.push_back(type);
  id.insert(id.end(), embedded.begin(), embedded.end());
  return id;
}

TEST(EntryIdTest, AddressesComeFromOneOffIdsWrappedOrNot) {
  const auto unicode = ReadOneOffEntryId(OneOff("Zoë Ng", "SMTP", "zoe@example.com", true), 0);
  ASSERT_TRUE(unicode);
  EXPECT_EQ(unicode->display_name, "Zoë Ng");
  EXPECT_EQ(unicode->address_type, "SMTP");
  EXPECT_EQ(unicode->address, "zoe@example.com");
  const auto ansi = ReadOneOffEntryId(OneOff("Zo\xEB", "SMTP", "z@example.com", false), 1252);
  ASSERT_TRUE(ansi);
  EXPECT_EQ(ansi->display_name, "Zoë");

  const Bytes one_off = OneOff("Bo", "SMTP", "bo@example.com", true);
  const auto wrapped = ReadMemberEntryId(Wrapped(0x80, one_off), 0);
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(wrapped->address, "bo@example.com");
  EXPECT_TRUE(ReadMemberEntryId(one_off, 0));
  // A member that points at a contact carries no address of its own.
  EXPECT_FALSE(ReadMemberEntryId(Wrapped(0xC3, Bytes(70, 1)), 0));

  // Every cut of an id misses a terminator and reads as nothing, never past its end.
  for (const Bytes& id : {one_off, OneOff("Bo", "SMTP", "bo@example.com", false)}) {
    for (std::size_t n = 0; n < id.size(); ++n) {
      const Bytes cut(id.begin(), id.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_FALSE(ReadOneOffEntryId(cut, 0)) << n;
      EXPECT_FALSE(ReadMemberEntryId(Wrapped(0, cut), 0)) << n;
    }
  }
}

// A recurrence blob as an appointment stores it.
struct Pattern {
  std::uint16_t frequency = 0x200B;
  std::uint16_t pattern_type = 1;
  std::uint32_t period = 1;
  std::vector<std::uint32_t> specific = {0x20};  // Friday
  std::uint32_t end_type = 0x2023;
  std::uint32_t occurrences = 10;
  std::uint32_t deleted = 0;
  std::uint32_t start_date = 0;
  std::uint32_t end_date = 0x5AE980DF;
  bool appointment = true;
  std::uint32_t start_minutes = 12 * 60;
  std::uint32_t end_minutes = 13 * 60;

  Bytes Build() const {
    Bytes b;
    U16(b, 0x3004);
    U16(b, 0x3004);
    U16(b, frequency);
    U16(b, pattern_type);
    U16(b, 0);  // Gregorian
    U32(b, 0);
    U32(b, period);
    U32(b, 0);
    for (std::uint32_t v : specific)
      U32(b, v);
    U32(b, end_type);
    U32(b, occurrences);
    U32(b, 0);  // Sunday starts the week
    U32(b, deleted);
    for (std::uint32_t i = 0; i < deleted; ++i)
      U32(b, start_date + i * 1440);
    U32(b, 0);
    U32(b, start_date);
    U32(b, end_date);
    if (appointment) {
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
};

// Minutes since 1601 of a day given as days since 1970.
constexpr std::uint32_t Day(std::uint32_t days_since_1970) {
  return (days_since_1970 + 134774) * 1440;
}
constexpr std::uint32_t k6Jan2023 = Day(19363);
constexpr std::uint32_t k31Mar2023 = Day(19447);
constexpr std::uint32_t k15Mar2023 = Day(19431);

TEST(RecurrenceTest, PatternsInWords) {
  struct Case {
    const char* name;
    Pattern pattern;
    const char* words;
  };
  auto with = [](auto change) {
    Pattern p;
    p.start_date = k6Jan2023;
    change(p);
    return p;
  };
  const Case cases[] = {
      {"weekly", with([](Pattern&) {}), "every Friday from 12:00 to 13:00, from 6 January 2023"},
      {"two days a week, until a date", with([](Pattern& p) {
         p.specific = {0x12};
         p.start_minutes = 9 * 60 + 30;
         p.end_minutes = 10 * 60;
         p.end_type = 0x2021;
         p.end_date = k31Mar2023;
       }),
       "every Monday and Thursday from 9:30 to 10:00, from 6 January 2023 until 31 March 2023"},
      {"every other week on three days", with([](Pattern& p) {
         p.period = 2;
         p.specific = {0x2A};
       }),
       "every 2 weeks on Monday, Wednesday and Friday from 12:00 to 13:00, from 6 January 2023"},
      {"weekdays", with([](Pattern& p) { p.specific = {0x3E}; }),
       "every weekday from 12:00 to 13:00, from 6 January 2023"},
      {"every third day, ten times", with([](Pattern& p) {
         p.frequency = 0x200A;
         p.pattern_type = 0;
         p.period = 3 * 1440;
         p.specific = {};
         p.end_type = 0x2022;
       }),
       "every 3 days from 12:00 to 13:00, from 6 January 2023, 10 times"},
      {"day of every other month", with([](Pattern& p) {
         p.frequency = 0x200C;
         p.pattern_type = 2;
         p.period = 2;
         p.specific = {15};
       }),
       "day 15 of every 2 months from 12:00 to 13:00, from 6 January 2023"},
      {"second Tuesday monthly", with([](Pattern& p) {
         p.frequency = 0x200C;
         p.pattern_type = 4;
         p.specific = {0x04, 2};
       }),
       "the second Tuesday of every month from 12:00 to 13:00, from 6 January 2023"},
      {"last weekday monthly", with([](Pattern& p) {
         p.frequency = 0x200C;
         p.pattern_type = 4;
         p.specific = {0x3E, 5};
       }),
       "the last weekday of every month from 12:00 to 13:00, from 6 January 2023"},
      {"yearly", with([](Pattern& p) {
         p.frequency = 0x200D;
         p.pattern_type = 2;
         p.period = 12;
         p.specific = {15};
         p.start_date = k15Mar2023;
       }),
       "every 15 March from 12:00 to 13:00, from 15 March 2023"},
      {"a task's pattern has no times", with([](Pattern& p) {
         p.appointment = false;
         p.deleted = 3;
       }),
       "every Friday, from 6 January 2023"},
  };
  for (const Case& c : cases) {
    const auto r = ReadRecurrence(c.pattern.Build());
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(DescribeRecurrence(*r), c.words) << c.name;
  }
  const auto weekly = ReadRecurrence(cases[0].pattern.Build());
  ASSERT_TRUE(weekly);
  EXPECT_EQ(DescribeRecurrence(*weekly, "(UTC+09:00) Osaka, Sapporo, Tokyo"),
            "every Friday from 12:00 to 13:00 (UTC+09:00) Osaka, Sapporo, Tokyo, from 6 January "
            "2023");
  EXPECT_EQ(DescribeRecurrence(*weekly, "Tokyo"),
            "every Friday from 12:00 to 13:00 (Tokyo), from 6 January 2023");
}

// The blob comes from the file: every cut and every count past its end reads as nothing.
TEST(RecurrenceTest, DamagedPatternsReadAsNothing) {
  Pattern p;
  p.start_date = k6Jan2023;
  p.appointment = false;
  const Bytes whole = p.Build();
  for (std::size_t n = 0; n < whole.size(); ++n)
    EXPECT_FALSE(
        ReadRecurrence(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n))))
        << n;
  Bytes huge_count = whole;
  // The deleted-instance count sits after the week pattern's fields.
  const std::size_t deleted_at = 22 + 4 + 12;
  std::memset(huge_count.data() + deleted_at, 0xFF, 4);
  EXPECT_FALSE(ReadRecurrence(huge_count));
  Bytes wrong_version = whole;
  wrong_version[0] = 0x05;
  EXPECT_FALSE(ReadRecurrence(wrong_version));
  Pattern unknown = p;
  unknown.pattern_type = 0x0009;
  EXPECT_FALSE(ReadRecurrence(unknown.Build()));
}

}  // namespace
}  // namespace qm
