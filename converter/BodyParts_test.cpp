// Inline attachments: which ones an HTML body refers to (by content id, content location or
// file name), how a requested URL finds its part, and which attachments stay listed.
#include "converter/BodyParts.h"

#include <gtest/gtest.h>

#include <string>

#include "msgwriter/MessageWriter.h"
#include "msgwriter/RtfBuilder.h"

namespace qm::html {
namespace {

using testing::MessageBuilder;

// Test helper that turns text into attachment bytes.
std::vector<std::uint8_t> Bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

class BodyPartsTest : public ::testing::Test {
 protected:
  // Attachment indexes used throughout: 0 is a hidden PNG with a bracketed mixed-case id; 1 is a
  // GIF with a content location; 2 is a PNG known only by its file name; 3 has an id used only
  // inside an HTML comment; 4 is a PDF named only in body text; 5 is a hidden, unreferenced PNG; 6
  // is an embedded message with a content id.
  void SetUp() override {
    MessageBuilder m;
    m.AddAttachment("image001.png", testing::TinyPng())
        .SetContentId("<Image001.png@01D0A524.96D40F30>")
        .SetMimeType("image/png")
        .SetHidden(true);
    m.AddAttachment("logo.gif", Bytes("GIF89a..."))
        .SetContentLocation("http://cdn.example/logo.gif");
    m.AddAttachment("chart.png", testing::TinyPng());
    m.AddAttachment("only in a comment.png", testing::TinyPng()).SetContentId("commented@x");
    m.AddAttachment("report.pdf", Bytes("%PDF-1.4")).SetContentId("report@x");
    m.AddAttachment("hidden.png", testing::TinyPng()).SetHidden(true);
    auto inner = std::make_shared<MessageBuilder>();
    m.AddEmbeddedMessage("Forwarded", inner).SetContentId("embedded@x");
    message_.emplace(Message::Load(m.Build()));
    attachments_ = message_->Attachments();
  }

  std::optional<Message> message_;
  std::vector<Attachment> attachments_;
};

// Attachment 0 is matched through a percent-encoded cid of different case, 1 through a table
// background, and 2 through a url() inside a style element. Attachment 3 appears only in a comment
// and 4 only in text. Attachment 6 is referenced but skipped as an embedded message, and
// "cid:nothing@x" matches nothing.
TEST_F(BodyPartsTest, FindsTheAttachmentsTheHtmlShows) {
  const std::string html =
      "<html><head><style>td { background: url( 'chart.png' ) }</style></head><body>"
      "<img src=\"cid:image001.png%4001d0a524.96D40F30\" alt=x>"
      "<table background=\"http://cdn.example/logo.gif\"><tr><td>t</td></tr></table>"
      "<!-- <img src=\"cid:commented@x\"> --> cid:report@x in the text "
      "<img src=\"cid:embedded@x\"><img src=\"cid:nothing@x\"></body></html>";
  const InlineAttachments found = ResolveInlineAttachments(html, attachments_);
  EXPECT_EQ(found.used, (std::vector<bool>{true, true, true, false, false, false, false}));
  ASSERT_EQ(found.parts.size(), 3u);
  // The part keeps the stored case of the id; only the brackets are removed.
  EXPECT_EQ(found.parts[0].content_id, "Image001.png@01D0A524.96D40F30");
  EXPECT_EQ(found.parts[0].mime_type, "image/png");
  EXPECT_EQ(found.parts[0].bytes, testing::TinyPng());
  EXPECT_EQ(found.parts[0].attachment, 0u);
  EXPECT_EQ(found.parts[1].location, "http://cdn.example/logo.gif");
  // No MIME tag is set on the GIF, so its type comes from the leading bytes.
  EXPECT_EQ(found.parts[1].mime_type, "image/gif");  // from the bytes
  EXPECT_EQ(found.parts[2].location, "chart.png");   // the file name stands in
  EXPECT_EQ(found.parts[2].mime_type, "image/png");

  // What a renderer asks for, as it may have rewritten it.
  const struct {
    std::string url;
    int part;  // -1: none
  } requests[] = {
      {"cid:image001.png@01D0A524.96D40F30", 0},
      {"CID:%3Cimage001.png%4001D0A524.96D40F30%3E", 0},
      {"cid:image002.png@01D0A524.96D40F30", -1},
      {"http://cdn.example/logo.gif", 1},
      {"qm-part://body/chart.png", 2},
      {"qm-part://body/xchart.png", -1},
      {"chart.png", 2},
      {"cid:chart.png", -1},
  };
  for (const auto& r : requests) {
    const BodyPart* part = FindPart(found.parts, r.url);
    EXPECT_EQ(part, r.part < 0 ? nullptr : &found.parts[static_cast<std::size_t>(r.part)]) << r.url;
  }
}

// The &quot; quotes inside the style attribute are decoded before the url() is read. Parts come in
// attachment order, so part 1 is report.pdf. Its type comes from the ".pdf" name, because its
// bytes match no signature and it has no tag.
TEST_F(BodyPartsTest, CidReferencesInStylesAndOtherAttributesCount) {
  const InlineAttachments found = ResolveInlineAttachments(
      "<div style=\"background-image:url(&quot;cid:report@x&quot;)\"></div>"
      "<v:imagedata src=\"cid:commented@x\" o:title=\"\"/>",
      attachments_);
  EXPECT_EQ(found.used, (std::vector<bool>{false, false, false, true, true, false, false}));
  EXPECT_EQ(found.parts.at(1).mime_type, "application/pdf");
}

// A hidden attachment stays unlisted even when not used inline, and an embedded message stays
// listed. HTML with no references returns right after scanning, with no parts.
TEST_F(BodyPartsTest, HiddenAndInlineAttachmentsAreNotListed) {
  EXPECT_FALSE(IsListedAttachment(attachments_[0], false));  // hidden
  EXPECT_FALSE(IsListedAttachment(attachments_[1], true));   // shown in the body
  EXPECT_TRUE(IsListedAttachment(attachments_[2], false));
  EXPECT_TRUE(IsListedAttachment(attachments_[6], false));  // the embedded message
  EXPECT_TRUE(ResolveInlineAttachments("<p>no pictures</p>", attachments_).parts.empty());
}

// Each row tests a different source for the type: PNG bytes under a ".bin" name, an upper-case
// ".JPG" extension, JPEG bytes under ".dat", a padded mixed-case tag, and finally nothing known.
TEST(BodyParts, TellsTheTypeOfAttachmentBytes) {
  MessageBuilder m;
  m.AddAttachment("a.bin", testing::TinyPng());
  m.AddAttachment("photo.JPG", Bytes("xx"));
  m.AddAttachment("b.dat", Bytes("\xFF\xD8\xFF\xE0"));
  m.AddAttachment("c.dat", Bytes("data")).SetMimeType(" Text/Plain ");
  m.AddAttachment("d.dat", Bytes("data"));
  const auto attachments = Message::Load(m.Build()).Attachments();
  const char* expected[] = {"image/png", "image/jpeg", "image/jpeg", "text/plain",
                            "application/octet-stream"};
  for (std::size_t i = 0; i < attachments.size(); ++i)
    EXPECT_EQ(AttachmentMimeType(attachments[i], *attachments[i].Data()), expected[i]) << i;
}

}  // namespace
}  // namespace qm::html
