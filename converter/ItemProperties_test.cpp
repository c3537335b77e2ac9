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
#include "msgwriter/ItemBlobs.h"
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

using testing::OneOffEntryId;
using testing::WrappedEntryId;

TEST(EntryIdTest, AddressesComeFromOneOffIdsWrappedOrNot) {
  const auto unicode =
      ReadOneOffEntryId(OneOffEntryId("Zoë Ng", "SMTP", "zoe@example.com", true), 0);
  ASSERT_TRUE(unicode);
  EXPECT_EQ(unicode->display_name, "Zoë Ng");
  EXPECT_EQ(unicode->address_type, "SMTP");
  EXPECT_EQ(unicode->address, "zoe@example.com");
  const auto ansi =
      ReadOneOffEntryId(OneOffEntryId("Zo\xEB", "SMTP", "z@example.com", false), 1252);
  ASSERT_TRUE(ansi);
  EXPECT_EQ(ansi->display_name, "Zoë");

  const Bytes one_off = OneOffEntryId("Bo", "SMTP", "bo@example.com", true);
  const auto wrapped = ReadMemberEntryId(WrappedEntryId(0x80, one_off), 0);
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(wrapped->address, "bo@example.com");
  EXPECT_TRUE(ReadMemberEntryId(one_off, 0));
  // A member that points at a contact carries no address of its own.
  EXPECT_FALSE(ReadMemberEntryId(WrappedEntryId(0xC3, Bytes(70, 1)), 0));

  // Every cut of an id misses a terminator and reads as nothing, never past its end.
  for (const Bytes& id : {one_off, OneOffEntryId("Bo", "SMTP", "bo@example.com", false)}) {
    for (std::size_t n = 0; n < id.size(); ++n) {
      const Bytes cut(id.begin(), id.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_FALSE(ReadOneOffEntryId(cut, 0)) << n;
      EXPECT_FALSE(ReadMemberEntryId(WrappedEntryId(0, cut), 0)) << n;
    }
  }
}

using Pattern = testing::RecurrenceBlob;
using testing::MinutesSince1601;

constexpr std::uint32_t k6Jan2023 = MinutesSince1601(19363);
constexpr std::uint32_t k31Mar2023 = MinutesSince1601(19447);
constexpr std::uint32_t k15Mar2023 = MinutesSince1601(19431);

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
