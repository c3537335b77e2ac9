// Messages from the fixture writer read back through the converter's own reader: the two
// sides were written independently, so agreement checks both.
#include <gtest/gtest.h>

#include "converter/CompoundFile.h"
#include "converter/CompressedRtf.h"
#include "converter/Message.h"
#include "msgwriter/MessageWriter.h"
#include "msgwriter/RtfCompressor.h"

namespace qm::testing {
namespace {

// One message with every kind of part is built and read back by the converter's Message in both
// versions, so both writer layouts are checked against the same reader.
TEST(WriterRoundTrip, MessagePartsReadBackInBothVersions) {
  auto inner = std::make_shared<MessageBuilder>();
  inner->SetSubject("Inner \xE2\x82\xAC").SetBody("inner body");
  MessageBuilder m;
  m.SetSubject(
       "Gr\xC3\xBC\xC3\x9F"
       "e")
      .SetBody(std::string(5000, 'b'))
      .SetTransportHeaders("Subject: x\r\n");
  m.SetRtfBody("{\\rtf1 hello}").SetCodePage(1252);
  m.AddRecipient("Bo Lind", "bo@example.test");
  m.AddRecipient("Cy Moor", "cy@example.test", prop::kRecipientCc);
  // The 5000-byte body and 6000-byte attachment lie above the compound file's 4096-byte
  // mini-stream cutoff, unlike the short values, so both storage paths are read back.
  m.AddAttachment("data.bin", std::vector<std::uint8_t>(6000, 0x5A));
  m.AddEmbeddedMessage("Forwarded", inner);
  m.AddNamedProperty("x-custom");

  for (int version : {3, 4}) {
    SCOPED_TRACE(version);
    const std::vector<std::uint8_t> bytes = m.Build(version);
    const Message msg = Message::Load(bytes);
    EXPECT_EQ(msg.Subject(),
              "Gr\xC3\xBC\xC3\x9F"
              "e");
    EXPECT_EQ(msg.Body(), std::string(5000, 'b'));
    EXPECT_EQ(msg.TransportHeaders(), "Subject: x\r\n");
    EXPECT_EQ(msg.GetInt32(prop::kMessageCodepage), 1252);
    ASSERT_TRUE(msg.RtfCompressed());
    EXPECT_EQ(DecompressRtf(*msg.RtfCompressed()), "{\\rtf1 hello}");
    const std::vector<Recipient> recipients = msg.Recipients();
    ASSERT_EQ(recipients.size(), 2u);
    EXPECT_EQ(recipients[1].display_name, "Cy Moor");
    EXPECT_EQ(recipients[1].type, RecipientType::kCc);
    const std::vector<Attachment> attachments = msg.Attachments();
    // The embedded message counts as the second attachment, after the data file.
    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_EQ(attachments[0].long_name, "data.bin");
    EXPECT_EQ(attachments[0].Data(), std::vector<std::uint8_t>(6000, 0x5A));
    ASSERT_TRUE(attachments[1].embedded);
    EXPECT_EQ(attachments[1].embedded->Subject(), "Inner \xE2\x82\xAC");
  }
}

TEST(WriterRoundTrip, DifatAndManyEntriesReadBack) {
  CfbEntry root;
  root.is_storage = true;
  // Sizes i * 37 % 5000 vary from stream to stream: stream 0 is empty and stream 136 holds 5032 %
  // 5000 = 32 bytes, each filled with i cut to one byte.
  for (int i = 0; i < 300; ++i)
    root.AddStream("stream" + std::to_string(i),
                   std::vector<std::uint8_t>(i * 37 % 5000, static_cast<std::uint8_t>(i)));
  CfbWriteOptions options;
  // The compound file header holds only 109 FAT sector numbers, so 400 extra FAT sectors force the
  // rest into DIFAT sectors.
  options.extra_fat_sectors = 400;  // FAT sector numbers spill into DIFAT sectors
  const CompoundFileImage image = WriteCompoundFileImage(root, options);
  ASSERT_FALSE(image.difat_sectors.empty());
  const auto file = CompoundFile::Open(image.bytes);
  for (int i = 0; i < 300; ++i) {
    const auto node = file->FindChild(CompoundFile::kRootNode, "stream" + std::to_string(i));
    ASSERT_TRUE(node) << i;
    EXPECT_EQ(file->ReadStream(*node),
              std::vector<std::uint8_t>(i * 37 % 5000, static_cast<std::uint8_t>(i)))
        << i;
  }
}

TEST(WriterRoundTrip, CompressorAndDecompressorAgree) {
  std::string text = "{\\rtf1\\ansi ";
  std::uint32_t x = 7;
  // The fixed seed and linear congruential step make the text the same on every run; about one
  // step in three appends the repeated phrase, giving the compressor matches, the rest a character
  // from 32 to 121.
  while (text.size() < 200000) {
    x = x * 1103515245u + 12345u;
    text += (x >> 16) % 3 == 0 ? std::string("\\par repeated phrase ")
                               : std::string(1, static_cast<char>(32 + (x >> 20) % 90));
  }
  // Both outputs must decompress to exactly the input text.
  EXPECT_EQ(DecompressRtf(CompressRtf(text)), text);
  EXPECT_EQ(DecompressRtf(MakeMelaRtf(text)), text);
}

}  // namespace
}  // namespace qm::testing
