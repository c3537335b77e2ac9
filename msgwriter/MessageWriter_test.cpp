// Tests of the fixture message builder: stream names, property table layout, recipients,
// attachments, embedded messages and named properties.
#include "msgwriter/MessageWriter.h"

#include <gtest/gtest.h>

#include "msgwriter/RtfCompressor.h"

namespace qm::testing {
namespace {

// Reads a little-endian 32-bit value. at() throws std::out_of_range when fewer than four bytes
// remain, so a short stream fails the test instead of reading past the end.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) |
         (static_cast<std::uint32_t>(b.at(at + 3)) << 24);
}

// One 16-byte property table entry as these tests read it: type and id from the first four bytes
// and the 8-byte value from offset 8. The four bytes in between are not read.
struct TableEntry {
  std::uint16_t type, id;
  std::uint64_t value;
};

// Splits a properties stream into entries after a header of the given size: 32 for the top-level
// message, 8 for recipients and attachments. A tail shorter than 16 bytes, such as the three
// trailer bytes set below, is skipped by the loop bound.
std::vector<TableEntry> Table(const std::vector<std::uint8_t>& stream, std::size_t header) {
  std::vector<TableEntry> out;
  for (std::size_t at = header; at + 16 <= stream.size(); at += 16) {
    out.push_back({static_cast<std::uint16_t>(stream[at] | (stream[at + 1] << 8)),
                   static_cast<std::uint16_t>(stream[at + 2] | (stream[at + 3] << 8)),
                   U32(stream, at + 8) | (std::uint64_t{U32(stream, at + 12)} << 32)});
  }
  return out;
}

// Returns the first entry with the id, or null. Callers check with ASSERT_NE first wherever a
// missing entry would be dereferenced.
const TableEntry* FindEntry(const std::vector<TableEntry>& table, std::uint16_t id) {
  for (const TableEntry& e : table)
    if (e.id == id) return &e;
  return nullptr;
}

TEST(MessageWriter, TopLevelPropertiesLandInStreamsAndTable) {
  MessageBuilder m;
  m.SetSubject("Grüße").SetBody("Hi").SetSender("Ada Quint", "ada@example.test").SetCodePage(1252);
  m.SetSubmitTime(1638817509);
  m.SetRtfBody("{\\rtf1 hi}");
  m.Props().SetString8(0x0E1D, "caf\xE9");
  // These three bytes follow the entries, which is why the table size modulo 16 comes out as 3
  // rather than 0.
  m.Props().SetTableTrailer({1, 2, 3});
  m.AddRecipient("Bo Lind", "bo@example.test");
  m.AddRecipient("Cy Moor", "cy@example.test", prop::kRecipientCc);
  CfbEntry root = m.ToCompoundTree();

  // Stream names are "__substg1.0_" plus the property id and type in hex: 001F is UTF-16 text,
  // 001E 8-bit text, 0102 binary.
  ASSERT_NE(root.Find("__substg1.0_0037001F"), nullptr);
  EXPECT_EQ(root.Find("__substg1.0_0037001F")->data, Utf16LeBytes("Grüße"));
  // The 8-bit string is stored exactly as given, byte 0xE9 included, with no terminator in the
  // stream.
  EXPECT_EQ(root.Find("__substg1.0_0E1D001E")->data,
            (std::vector<std::uint8_t>{'c', 'a', 'f', 0xE9}));
  // The RTF body is stored exactly as CompressRtf produces it for the same text.
  EXPECT_EQ(root.Find("__substg1.0_10090102")->data, CompressRtf("{\\rtf1 hi}"));
  ASSERT_NE(root.Find("__nameid_version1.0"), nullptr);
  EXPECT_TRUE(root.Find("__nameid_version1.0")->is_storage);

  const std::vector<std::uint8_t>& table = root.Find("__properties_version1.0")->data;
  EXPECT_EQ(table.size() % 16, 32u % 16 + 3);  // 32-byte header, 16-byte entries, 3 stray bytes
  EXPECT_EQ(U32(table, 8), 2u);                // next recipient id
  EXPECT_EQ(U32(table, 16), 2u);               // recipient count
  const auto entries = Table(table, 32);
  ASSERT_NE(FindEntry(entries, prop::kMessageCodepage), nullptr);
  EXPECT_EQ(FindEntry(entries, prop::kMessageCodepage)->type, prop::kTypeInt32);
  EXPECT_EQ(FindEntry(entries, prop::kMessageCodepage)->value, 1252u);
  EXPECT_EQ(FindEntry(entries, prop::kClientSubmitTime)->value, FileTimeFromUnix(1638817509));
  // "Grüße" is five UTF-16 units, one per letter. Five units of two bytes plus a two-byte
  // terminator gives 12.
  EXPECT_EQ(FindEntry(entries, prop::kSubject)->value,
            5u * 2 + 2);  // string size counts the terminator

  // Recipients are numbered in the order they were added, so the Cc recipient, added second, is
  // #00000001.
  CfbEntry* cc = root.Find("__recip_version1.0_#00000001");
  ASSERT_NE(cc, nullptr);
  const auto recip = Table(cc->Find("__properties_version1.0")->data, 8);
  // kRecipientCc is stored as 2 in the recipient type entry.
  EXPECT_EQ(FindEntry(recip, prop::kRecipientType)->value, 2u);
  EXPECT_EQ(cc->Find("__substg1.0_3001001F")->data, Utf16LeBytes("Cy Moor"));
}

TEST(MessageWriter, AttachmentsAndEmbeddedMessages) {
  auto inner = std::make_shared<MessageBuilder>();
  inner->SetSubject("Inner").SetTransportHeaders("Subject: Inner\r\n");
  MessageBuilder m;
  // Attachments are numbered in the order they were added too: the file is #00000000 and the
  // embedded message is #00000001.
  m.AddAttachment("Report Q3.pdf", {'%', 'P', 'D', 'F'});
  m.AddEmbeddedMessage("Forwarded", inner);
  CfbEntry root = m.ToCompoundTree();

  CfbEntry* file = root.Find("__attach_version1.0_#00000000");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Find("__substg1.0_37010102")->data,
            (std::vector<std::uint8_t>{'%', 'P', 'D', 'F'}));
  EXPECT_EQ(file->Find("__substg1.0_3707001F")->data, Utf16LeBytes("Report Q3.pdf"));

  CfbEntry* msg = root.Find("__attach_version1.0_#00000001");
  ASSERT_NE(msg, nullptr);
  // Attach method 5 marks an embedded message. Its content is a storage under the 3701000D object
  // stream rather than a binary stream.
  EXPECT_EQ(
      FindEntry(Table(msg->Find("__properties_version1.0")->data, 8), prop::kAttachMethod)->value,
      5u);
  CfbEntry* embedded = msg->Find("__substg1.0_3701000D");
  ASSERT_NE(embedded, nullptr);
  EXPECT_TRUE(embedded->is_storage);
  EXPECT_EQ(embedded->Find("__substg1.0_0037001F")->data, Utf16LeBytes("Inner"));
  // Only the top-level message gets a named-property storage. The embedded message's properties
  // header is 24 bytes, so its table size modulo 16 is 8.
  EXPECT_EQ(embedded->Find("__nameid_version1.0"), nullptr);
  EXPECT_EQ(embedded->Find("__properties_version1.0")->data.size() % 16, 24u % 16);

  // The whole message writes as a compound file of either version.
  EXPECT_EQ(m.Build(3).size() % 512, 0u);
  EXPECT_EQ(m.Build(4).size() % 4096, 0u);
}

TEST(MessageWriter, NamedPropertiesAreMapped) {
  MessageBuilder m;
  // Named properties get ids from 0x8000 upward, in the order they are added.
  EXPECT_EQ(m.AddNamedProperty("x-mailer"), 0x8000);
  EXPECT_EQ(m.AddNamedProperty("Keywords"), 0x8001);
  CfbEntry root = m.ToCompoundTree();
  CfbEntry* nameid = root.Find("__nameid_version1.0");
  const std::vector<std::uint8_t>& entries = nameid->Find("__substg1.0_00030102")->data;
  // Two 8-byte entries, one per named property.
  ASSERT_EQ(entries.size(), 16u);
  // Second word of the second entry: property index 1 in the high 16 bits, GUID index 2 shifted
  // left by one, and the low bit set because the name is a string.
  EXPECT_EQ(U32(entries, 12), (1u << 16) | (2u << 1) | 1u);
  const std::vector<std::uint8_t>& strings = nameid->Find("__substg1.0_00040102")->data;
  // Each name in the string stream is a 4-byte length followed by UTF-16 text, so the eight
  // characters of "x-mailer" give 16.
  EXPECT_EQ(U32(strings, 0), 16u);  // "x-mailer" in UTF-16
  // The first word of the second entry is the offset of "Keywords" in the string stream. That name
  // is also eight characters, hence 16 again.
  EXPECT_EQ(U32(strings, U32(entries, 8)), 16u);
}

}  // namespace
}  // namespace qm::testing
