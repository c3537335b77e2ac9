// What a PDF embeds of a message: its files byte for byte, and an attached message as a message
// file of its own that reads back with everything it held.
#include "adapters/pdf/AttachedFiles.h"

#include <gtest/gtest.h>

#include "converter/CompoundFile.h"
#include "converter/FormatConstants.h"
#include "converter/Message.h"
#include "msgwriter/MessageCopy.h"
#include "msgwriter/MessageWriter.h"

namespace qm::pdf {
namespace {

using testing::MessageBuilder;

// Text and byte vectors convert in both directions, to compare file data with literals.
std::vector<std::uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

std::string Text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// The first attachment has a long name, type and time. The second and third get their names only
// from a property set directly, so each reaches a different fallback of AttachedFilesOf. The
// fourth is a hidden inline picture, and it is still embedded.
TEST(AttachedFiles, FilesKeepTheirBytesNamesTypesAndDates) {
  MessageBuilder outer;
  outer.SetSubject("Outer");
  // Multiplying by 31 and wrapping at 256 gives varied bytes, so a shift or a truncation of the
  // data shows in the comparison.
  std::vector<std::uint8_t> binary(70000);
  for (std::size_t i = 0; i < binary.size(); ++i)
    binary[i] = static_cast<std::uint8_t>(i * 31);
  outer.AddAttachment("long name.bin", binary)
      .SetMimeType("application/x-test")
      .props.SetTime(0x3008, 132000000000000000ull);  // 2019-04-17 18:40:00 UTC
  auto& short_only = outer.AddAttachment("", Bytes("short"));
  short_only.props.SetUnicode(0x3704, "SHORT.TXT");
  auto& display_only = outer.AddAttachment("", Bytes("shown"));
  display_only.props.SetUnicode(0x3001, "Display name");
  outer.AddAttachment("inline.png", Bytes("\x89PNG")).SetHidden(true).SetContentId("pic");

  const Message message = Message::Load(outer.Build());
  const std::vector<EmbeddedFile> files = AttachedFilesOf(message);
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0].name, "long name.bin");
  EXPECT_EQ(files[0].data, Text(binary));
  EXPECT_EQ(files[0].mime_type, "application/x-test");
  EXPECT_EQ(files[0].modified, 1555526400);
  EXPECT_EQ(files[1].name, "SHORT.TXT");
  EXPECT_EQ(files[1].mime_type, "application/octet-stream");
  EXPECT_EQ(files[2].name, "Display name");
  EXPECT_EQ(files[3].name, "inline.png");  // shown in the body, and still carried
}

// The embedded message becomes a standalone message file. The test loads it back and checks its
// subject, body, sender, attachment and named property.
TEST(AttachedFiles, AnAttachedMessageBecomesAMessageFileWithEverythingItHeld) {
  auto inner = std::make_shared<MessageBuilder>();
  inner->SetSubject("Minutes: 3/4 \"final\"")
      .SetBody("Inner body")
      .SetSender("Bo", "bo@example.com");
  const std::uint16_t named = inner->AddNamedProperty("X-Project");
  inner->Props().SetUnicode(named, "Heron");
  inner->AddAttachment("agenda.txt", Bytes("1. budget"));
  MessageBuilder outer;
  outer.SetSubject("Outer");
  outer.AddEmbeddedMessage("Minutes", inner);

  const Message message = Message::Load(outer.Build());
  const std::vector<EmbeddedFile> files = AttachedFilesOf(message);
  ASSERT_EQ(files.size(), 1u);
  // The slash becomes an underscore; the colon and the quotes are kept.
  EXPECT_EQ(files[0].name, "Minutes: 3_4 \"final\".msg");
  EXPECT_EQ(files[0].mime_type, "application/vnd.ms-outlook");

  const std::vector<std::uint8_t> bytes(files[0].data.begin(), files[0].data.end());
  const Message copy = Message::Load(bytes);
  EXPECT_EQ(copy.Subject(), "Minutes: 3/4 \"final\"");
  EXPECT_EQ(copy.Body(), "Inner body");
  EXPECT_EQ(copy.GetText(msg::kPidSenderName), "Bo");
  ASSERT_EQ(copy.Attachments().size(), 1u);
  EXPECT_EQ(Text(*copy.Attachments()[0].Data()), "1. budget");
  // The named property still finds its name: the map came along.
  EXPECT_EQ(copy.GetText(named), "Heron");
  EXPECT_TRUE(copy.File().FindChild(0, "__nameid_version1.0").has_value());
}

// Empty and ".." become "message", and slashes, backslash and tab become underscores. 300 bytes
// are cut to 200. With 199 x's and a two-byte character, byte 200 is a continuation byte, so the
// cut moves back to 199 and the character is not split.
TEST(AttachedFiles, ASubjectMakesASafeFileName) {
  for (const auto& [subject, name] : std::vector<std::pair<std::string, std::string>>{
           {"", "message.msg"},
           {"..", "message.msg"},
           {"a/b\\c\td", "a_b_c_d.msg"},
           {std::string(300, 'x'), std::string(200, 'x') + ".msg"},
           {std::string(199, 'x') + "\xC3\xA9", std::string(199, 'x') + ".msg"},
       }) {
    auto inner = std::make_shared<MessageBuilder>();
    inner->SetSubject(subject);
    MessageBuilder outer;
    outer.AddEmbeddedMessage("inner", inner);
    const std::vector<EmbeddedFile> files = AttachedFilesOf(Message::Load(outer.Build()));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].name, name) << subject;
  }
}

}  // namespace
}  // namespace qm::pdf
