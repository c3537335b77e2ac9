// Message properties: the look-up order (streams, sub-storages, property stream), the header
// size of each kind of storage, the type table, 8-bit text decoding and the typed accessors.
#include "converter/Message.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "converter/ConvertError.h"
#include "converter/FormatConstants.h"
#include "msgwriter/MessageWriter.h"

namespace qm {
namespace {

using testing::CfbEntry;
using testing::MessageBuilder;

constexpr std::uint16_t kPid = 0x0037;

// Copies the string's bytes exactly as written, with no terminator added. The tests use it for
// 8-bit string streams, for attachment data and for input that is not a compound file.
std::vector<std::uint8_t> Raw(std::string_view s) {
  return {s.begin(), s.end()};
}

// The 16-byte property stream entry of an Int32 value.
void AddFixedEntry(std::vector<std::uint8_t>& table, std::uint16_t type, std::uint16_t id,
                   std::uint32_t value) {
  // Bytes 0–1 hold the type and bytes 2–3 the id, both little-endian; bytes 8–11 hold the value,
  // lowest byte first. The initializer stops after byte 11, so bytes 12–15 are zero.
  const std::uint8_t entry[16] = {static_cast<std::uint8_t>(type),
                                  static_cast<std::uint8_t>(type >> 8),
                                  static_cast<std::uint8_t>(id),
                                  static_cast<std::uint8_t>(id >> 8),
                                  6,
                                  0,
                                  0,
                                  0,
                                  static_cast<std::uint8_t>(value),
                                  static_cast<std::uint8_t>(value >> 8),
                                  static_cast<std::uint8_t>(value >> 16),
                                  static_cast<std::uint8_t>(value >> 24)};
  table.insert(table.end(), entry, entry + 16);
}

// Each case gives property kPid a value in the property stream (Int32 77) and then may add a
// stream or a storage with the same id. The expected kind shows which of the three places the
// look-up takes.
TEST(Message, LooksUpStreamsThenStoragesThenThePropertyStream) {
  const struct {
    const char* name;
    // Runs after the property stream is in the tree, so it only adds the competing entries.
    std::function<void(CfbEntry&)> add;
    // Every case checks all three fields, so a kind that carries no text or number must leave
    // these empty or zero.
    PropertyValue::Kind kind;
    std::string text;
    std::int64_t integer;
  } cases[] = {
      {"stream beats storage and table",
       [](CfbEntry& root) {
         // A sub-storage name is the prefix, the id in four hex digits, then the type in four hex
         // digits. Type 001F is paired here with UTF-16LE bytes.
         root.AddStream("__substg1.0_0037001F", testing::Utf16LeBytes("from stream"));
         root.AddStorage("__substg1.0_0037000D");
       },
       PropertyValue::Kind::kText, "from stream", 0},
      {"storage beats table", [](CfbEntry& root) { root.AddStorage("__substg1.0_0037000D"); },
       PropertyValue::Kind::kObject, "", 0},
      {"table when no name matches", [](CfbEntry&) {}, PropertyValue::Kind::kInteger, "", 77},
      {"first name in directory order wins",
       [](CfbEntry& root) {
         // The expected text comes from the stream added second. The order that decides is
         // therefore the file's directory order, in which "001E" sorts before "001F", and not the
         // order of the AddStream calls.
         root.AddStream("__substg1.0_0037001F", testing::Utf16LeBytes("unicode"));
         root.AddStream("__substg1.0_0037001E", Raw("eight-bit"));
       },
       PropertyValue::Kind::kText, "eight-bit", 0},
      {"lower-case hex id matches",
       [](CfbEntry& root) { root.AddStream("__substg1.0_0037001e", Raw("lower")); },
       PropertyValue::Kind::kText, "lower", 0},
      {"type 0000 has no value",
       [](CfbEntry& root) { root.AddStream("__substg1.0_00370000", Raw("x")); },
       PropertyValue::Kind::kNone, "", 0},
  };
  // Each case starts from a fresh builder, so no case sees another case's entries.
  for (const auto& c : cases) {
    MessageBuilder builder;
    CfbEntry root = builder.ToCompoundTree();
    // The table starts with 32 zero bytes, the header before the entries of the top-level message,
    // and then the single 16-byte entry.
    std::vector<std::uint8_t> table(32, 0);
    AddFixedEntry(table, msg::kTypeInt32, kPid, 77);
    root.AddStream("__properties_version1.0", table);
    c.add(root);
    const Message m = Message::Load(testing::WriteCompoundFile(root));
    // In the "type 0000" case the expected integer is 0, not 77. A matching stream name therefore
    // hides the table's value even when its type gives no value.
    const PropertyValue v = m.Get(kPid);
    EXPECT_EQ(v.kind, c.kind) << c.name;
    EXPECT_EQ(v.text, c.text) << c.name;
    EXPECT_EQ(v.integer, c.integer) << c.name;
  }
}

// Get throws ConvertError with kUnsupportedTypeText for a type it cannot read. GetBinary and
// GetText instead report such a value as absent, so only callers of Get are stopped.
TEST(Message, UnsupportedTypesFailOnlyOnTheConverterPath) {
  MessageBuilder builder;
  // A known id and an unrelated id are each stored with a type the test expects Get to reject.
  builder.Props().SetRawStream(msg::kPidRtfCompressed, 0x0003, {1, 2, 3, 4});
  builder.Props().SetRawStream(0x0E1D, 0x0048, {1, 2, 3, 4});
  const Message m = Message::Load(builder.Build());
  for (std::uint16_t id : {msg::kPidRtfCompressed, std::uint16_t{0x0E1D}}) {
    try {
      m.Get(id);
      // This line is reached only if Get returned. The failure is recorded and the loop goes on,
      // so the accessors are still checked for this id.
      ADD_FAILURE() << "no failure for " << id;
    } catch (const ConvertError& e) {
      EXPECT_STREQ(e.what(), kUnsupportedTypeText);
    }
    EXPECT_FALSE(m.GetBinary(id).has_value());
    EXPECT_FALSE(m.GetText(id).has_value());
  }
}

// Each kind of storage has its own header before the entries; a wrong size misreads them all.
TEST(Message, ReadsThePropertyStreamOfEveryKindOfStorage) {
  // Each level sets a different marker value, from 42 to 46. A header size read wrongly at one
  // level then shows up as a wrong or missing number there.
  constexpr std::uint16_t kMarker = 0x6601;
  auto inner = std::make_shared<MessageBuilder>();
  inner->Props().SetInt32(kMarker, 45);
  // Reading an Int16 of -2 back through GetInt32 checks that the 16-bit value keeps its sign.
  inner->Props().SetInt16(0x6602, -2);
  auto middle = std::make_shared<MessageBuilder>();
  middle->Props().SetInt32(kMarker, 46);
  middle->AddEmbeddedMessage("inner", inner);
  MessageBuilder top;
  top.Props().SetInt32(kMarker, 42);
  // The recipient gets a property stream too, so the recipient storage's header is part of the
  // file being read.
  top.AddRecipient("Anna", "anna@example.com").props.SetInt32(kMarker, 43);
  top.AddAttachment("a.txt", Raw("data")).props.SetInt32(kMarker, 44);
  top.AddEmbeddedMessage("middle", middle);
  // The seven trailing bytes are less than one 16-byte entry. Reading must ignore them instead of
  // failing or misreading the last real entry.
  top.Props().SetTableTrailer({1, 2, 3, 4, 5, 6, 7});  // a partial entry at the end

  // The same tree is written once for each of the two versions, and every check must hold for
  // both.
  for (int version : {3, 4}) {
    const Message m = Message::Load(top.Build(version));
    EXPECT_EQ(m.GetInt32(kMarker), 42);
    const auto attachments = m.Attachments();
    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_EQ(attachments[0].properties.GetInt32(kMarker), 44);
    EXPECT_EQ(*attachments[0].Data(), Raw("data"));
    ASSERT_TRUE(attachments[1].embedded.has_value());
    // This is a reference into `attachments`, so it is valid only while that vector lives.
    const Message& mid = *attachments[1].embedded;
    EXPECT_EQ(mid.GetInt32(kMarker), 46);
    const auto inner_attachments = mid.Attachments();
    ASSERT_EQ(inner_attachments.size(), 1u);
    ASSERT_TRUE(inner_attachments[0].embedded.has_value());
    EXPECT_EQ(inner_attachments[0].embedded->GetInt32(kMarker), 45);
    EXPECT_EQ(inner_attachments[0].embedded->GetInt32(0x6602), -2);
  }
}

TEST(Message, GivesRecipientsAttachmentsAndTypedValues) {
  MessageBuilder b;
  b.SetSubject("Grüße aus Köln")
      .SetBody("Body text")
      .SetHtml("<p>Hi</p>")
      .SetSubmitTime(1638817509);
  b.Props().SetBool(0x0E69, true);
  // Recipients come back in the order they were added, each with the type it was given.
  b.AddRecipient("Anna", "anna@example.com", testing::prop::kRecipientTo);
  b.AddRecipient("Bob", "bob@example.com", testing::prop::kRecipientCc);
  b.AddRecipient("Cleo", "cleo@example.com", testing::prop::kRecipientBcc);
  b.AddAttachment("Long file name.txt", Raw("xyz"));
  const Message m = Message::Load(b.Build());

  EXPECT_EQ(m.Subject(), "Grüße aus Köln");
  EXPECT_EQ(m.Body(), "Body text");
  EXPECT_EQ(m.Html(), "<p>Hi</p>");
  EXPECT_EQ(m.GetFileTime(msg::kPidClientSubmitTime), 1638817509);
  EXPECT_EQ(m.GetBool(0x0E69), true);
  // An id that was never set, and a message with no RTF body, read as empty optionals rather than
  // throwing.
  EXPECT_FALSE(m.GetText(0x0E1D).has_value());
  EXPECT_FALSE(m.RtfCompressed().has_value());

  const auto r = m.Recipients();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].display_name, "Anna");
  EXPECT_EQ(r[0].email, "anna@example.com");
  EXPECT_EQ(r[0].type, RecipientType::kTo);
  EXPECT_EQ(r[1].type, RecipientType::kCc);
  EXPECT_EQ(r[2].type, RecipientType::kBcc);
  const auto a = m.Attachments();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].long_name, "Long file name.txt");
  // A plain file attachment reads as method 1 and has no embedded message.
  EXPECT_EQ(a[0].method, 1);
  EXPECT_FALSE(a[0].embedded.has_value());
}

// The fields that inline pictures are matched by must read back as written. An attachment without
// them gives empty strings and false, not an error.
TEST(Message, ReadsWhatInlineAttachmentsNeed) {
  MessageBuilder b;
  b.AddAttachment("image001.png", Raw("png"))
      .SetContentId("<image001.png@01D0>")
      .SetContentLocation("images/1.png")
      .SetMimeType("image/png")
      .SetHidden(true);
  b.AddAttachment("notes.txt", Raw("t"));
  const auto a = Message::Load(b.Build()).Attachments();
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].content_id, "<image001.png@01D0>");
  EXPECT_EQ(a[0].content_location, "images/1.png");
  EXPECT_EQ(a[0].mime_tag, "image/png");
  EXPECT_TRUE(a[0].hidden);
  EXPECT_EQ(a[1].content_id, "");
  EXPECT_EQ(a[1].mime_tag, "");
  EXPECT_FALSE(a[1].hidden);
}

// The order checked here: valid UTF-8 is taken as is; otherwise the message code page is used,
// then the internet code page, then Windows-1252. A code page the decoder does not know is passed
// over, as in the 12345/1251 case, which falls through to 1251.
TEST(Message, Decodes8BitStringsAsUtf8OrInTheMessageCodePages) {
  const struct {
    std::string bytes;
    std::int32_t code_page;           // 3FFD; 0: not set
    std::int32_t internet_code_page;  // 3FDE; 0: not set
    std::string expected;
  } cases[] = {
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       1251, 0, "Grüße"},  // valid UTF-8 wins over the code page
      {"\xC0\xE1\xE2", 1251, 0, "Абв"},
      {"\xC0\xE1\xE2", 0, 0, "Àáâ"},         // Windows-1252 without a code page
      {"\xC0\xE1\xE2", 12345, 0, "Àáâ"},     // an unknown code page falls back too
      {"\x82\xA0\x93\xFA", 932, 0, "あ日"},  // double-byte
      {"\x80 5", 1252, 0, "€ 5"},
      {"\xE4\xEB", 28592, 0, "äë"},
      // Without the message's code page, the internet code page tells.
      {"\xC0\xE1\xE2", 0, 1251, "Абв"},
      {"\xD6\xD0\xCE\xC4", 0, 936, "中文"},
      {"\xA4\xA4\xA4\xE5", 0, 950, "中文"},
      {"\xC0\xE1\xE2", 1252, 1251, "Àáâ"},  // the message's own code page comes first
      {"\xC0\xE1\xE2", 12345, 1251, "Абв"},
      // Internet code pages that cannot describe 8-bit bytes: ISO-2022-JP messages store
      // Shift-JIS; ISO-8859-1 reads as Windows-1252; UTF-8 and US-ASCII say nothing.
      {"\x83\x52\x83\x80 \x93\x61", 0, 50220, "コム 殿"},
      {"\x80 5", 0, 28591, "€ 5"},
      {"\xC0\xE1\xE2", 0, 65001, "Àáâ"},
      {"\xC0\xE1\xE2", 0, 20127, "Àáâ"},
  };
  for (const auto& c : cases) {
    MessageBuilder b;
    b.Props().SetString8(kPid, c.bytes);
    // A zero in the table means the property is not written at all, not written with the value 0.
    if (c.code_page != 0) b.SetCodePage(c.code_page);
    if (c.internet_code_page != 0)
      b.Props().SetInt32(testing::prop::kInternetCodepage, c.internet_code_page);
    const Message m = Message::Load(b.Build());
    // The label names the two code pages in each failure message, because the input bytes alone
    // would not say which case failed.
    const std::string label =
        std::to_string(c.code_page) + "/" + std::to_string(c.internet_code_page);
    EXPECT_EQ(m.Subject(), c.expected) << label;
    // The generic Get must decode 8-bit text the same way as the Subject() accessor.
    EXPECT_EQ(m.Get(kPid).text, c.expected) << label;
  }
}

// Writers often store a string's terminating NUL with it; the text ends before it.
TEST(Message, StringsEndBeforeTheirTerminatingNul) {
  using namespace std::string_literals;
  MessageBuilder b;
  b.Props().SetString8(kPid, "8-bit\0"s);
  // Two UTF-16 NUL characters follow the text. Both must be dropped, not just the first byte pair.
  b.Props().SetRawStream(0x0E04, 0x001F, testing::Utf16LeBytes("Unicode\0\0"s));
  const Message m = Message::Load(b.Build());
  EXPECT_EQ(m.Subject(), "8-bit");
  EXPECT_EQ(m.Get(kPid).text, "8-bit");
  EXPECT_EQ(m.GetText(0x0E04), "Unicode");
  EXPECT_EQ(m.Get(0x0E04).text, "Unicode");
}

TEST(Message, RefusesFilesThatAreNotCompoundFiles) {
  const std::vector<std::uint8_t> junk = Raw("From: someone\r\nSubject: not a message\r\n");
  // Text that does not start like a compound file must make Load throw ConvertError.
  EXPECT_THROW(Message::Load(junk), ConvertError);
}

}  // namespace
}  // namespace qm
