// The body a message shows: the order of the sources, damaged sources passed over, charsets,
// plain text as written, and the parts and attachment lists that go with the document.
#include "converter/MessageBody.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "converter/HtmlEscape.h"
#include "msgwriter/HtmlEncapsulator.h"
#include "msgwriter/MessageWriter.h"
#include "msgwriter/RtfBuilder.h"
#include "msgwriter/RtfCompressor.h"

namespace qm::html {
namespace {

using testing::MessageBuilder;

MessageBody BodyOf(const MessageBuilder& m) {
  return ReadMessageBody(Message::Load(m.Build()));
}

bool Contains(const std::string& s, std::string_view what) {
  return s.find(what) != std::string::npos;
}

TEST(MessageBody, ChoosesTheFirstSourceThatCanBeShown) {
  const std::string html = "<html><body><p>from html</p></body></html>";
  const std::string encapsulated = testing::EncapsulateHtml("<p>from rtf's html</p>");
  const std::string native = testing::RtfBuilder().Paragraph("from rich text").Build();
  std::vector<std::uint8_t> damaged = testing::CompressRtf(native);
  damaged.back() ^= 0xFF;  // the CRC no longer matches

  const struct {
    const char* name;
    std::function<void(MessageBuilder&)> build;
    BodySource source;
    std::string shows;
  } cases[] = {
      {"html first",
       [&](MessageBuilder& m) { m.SetHtml(html).SetRtfBody(native).SetBody("plain"); },
       BodySource::kHtml, "from html"},
      {"blank html is passed over",
       [&](MessageBuilder& m) { m.SetHtml(" \r\n").SetRtfBody(encapsulated); },
       BodySource::kEncapsulatedHtml, "<p>from rtf's html</p>"},
      {"html inside rtf", [&](MessageBuilder& m) { m.SetRtfBody(encapsulated).SetBody("plain"); },
       BodySource::kEncapsulatedHtml, "<p>from rtf's html</p>"},
      {"rich text", [&](MessageBuilder& m) { m.SetRtfBody(native).SetBody("plain"); },
       BodySource::kRichText, "<p>from rich text</p>"},
      {"text inside rtf",
       [&](MessageBuilder& m) { m.SetRtfBody(testing::EncapsulateText("from\r\ntext <b>")); },
       BodySource::kPlainText, "from\ntext &lt;b&gt;"},
      {"damaged rtf", [&](MessageBuilder& m) { m.SetCompressedRtf(damaged).SetBody("plain"); },
       BodySource::kPlainText, ">plain<"},
      {"rtf that is no rtf", [&](MessageBuilder& m) { m.SetRtfBody("plain words").SetBody("p"); },
       BodySource::kPlainText, ">p<"},
      {"plain text", [&](MessageBuilder& m) { m.SetBody("just text"); }, BodySource::kPlainText,
       "just text"},
      {"nothing", [&](MessageBuilder&) {}, BodySource::kNone, "<body>"},
  };
  for (const auto& c : cases) {
    MessageBuilder m;
    c.build(m);
    const MessageBody body = BodyOf(m);
    EXPECT_EQ(body.source, c.source) << c.name;
    EXPECT_TRUE(Contains(body.html, c.shows)) << c.name << "\n" << body.html;
  }
}

TEST(MessageBody, HtmlIsConvertedToUtf8AndSaysSo) {
  // 8-bit HTML in the internet code page, no declaration, no message code page.
  MessageBuilder eight_bit;
  eight_bit.Props().SetString8(testing::prop::kHtml, "<p>\xCF\xF0\xE8\xE2\xE5\xF2</p>");
  eight_bit.SetInternetCodePage(1251);
  EXPECT_EQ(BodyOf(eight_bit).html, "<p>Привет</p>");
  EXPECT_EQ(Message::Load(eight_bit.Build()).Html(), "<p>Привет</p>");
  EXPECT_EQ(Message::Load(eight_bit.Build()).HtmlBytes(),
            std::vector<std::uint8_t>(
                {'<', 'p', '>', 0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2, '<', '/', 'p', '>'}));

  // Binary HTML that declares its charset.
  MessageBuilder declared;
  declared.SetHtml("<meta charset=big5><p>\xA4\xA4</p>").SetCodePage(1252);
  EXPECT_EQ(BodyOf(declared).html, "<meta charset=utf-8><p>中</p>");

  // Unicode HTML whose declaration no longer applies.
  MessageBuilder unicode;
  unicode.Props().SetUnicode(testing::prop::kHtml,
                             "<meta http-equiv=Content-Type content='text/html; "
                             "charset=iso-8859-1'><p>é</p>");
  EXPECT_EQ(BodyOf(unicode).html,
            "<meta http-equiv=Content-Type content='text/html; charset=utf-8'><p>é</p>");

  // HTML inside RTF in a double-byte code page, declaring the charset it was sent in.
  MessageBuilder japanese;
  japanese.SetRtfBody(
      "{\\rtf1\\ansi\\ansicpg932\\fromhtml1 {\\*\\htmltag <meta charset=\"iso-2022-jp\">}"
      "{\\*\\htmltag <p>}\\'93\\'fa\\'96\\'7b{\\*\\htmltag </p>}}");
  EXPECT_EQ(BodyOf(japanese).html, "<meta charset=\"utf-8\"><p>日本</p>");
}

TEST(MessageBody, PlainTextIsShownAsWritten) {
  const std::string text =
      "Hi <Bo> & \"Cy\",\r\n\r\n  indented\tand  spaced\rold line end\n"
      "https://example.com/a?b=1&c=2 ada@example.com " +
      std::string(3000, 'x');
  const std::string html = PlainTextToHtml(text);
  EXPECT_TRUE(Contains(html, "<meta charset=\"utf-8\">"));
  EXPECT_TRUE(Contains(html, ".quillmere-text{margin:0;white-space:pre-wrap}"));
  // A line with a word that may not fit may break anywhere; the others break between words.
  EXPECT_TRUE(Contains(html, ".quillmere-long{overflow-wrap:anywhere}"));
  EXPECT_TRUE(Contains(html,
                       "<div class=\"quillmere-text\">Hi &lt;Bo&gt; &amp; &quot;Cy&quot;,\n\n"
                       "  indented\tand  spaced\n<span class=\"quillmere-long\">old line end\n"
                       "https://example.com/a?b=1&amp;c=2 ada@example.com " +
                           std::string(3000, 'x') + "</span></div>"));
  EXPECT_FALSE(Contains(html, "<a "));
  // Control characters and broken UTF-8 do not reach the document.
  EXPECT_TRUE(Contains(PlainTextToHtml(std::string("a\0b\x1B"
                                                   "c\xFF",
                                                   6)),
                       ">abc\xEF\xBF\xBD<"));
}

// A long text goes in blocks of lines, each split between two lines with text, and keeps
// every line and blank line.
TEST(MessageBody, LongPlainTextIsSplitIntoBlocksBetweenLines) {
  std::string text;
  for (int i = 1; i <= 200; ++i)
    text += "line " + std::to_string(i) + (i % 64 == 0 ? "\r\n\r\n" : "\r\n");
  const std::string html = PlainTextToHtml(text);
  const std::string block = "</div><div class=\"quillmere-text\">";
  std::size_t blocks = 0;
  for (std::size_t at = html.find(block); at != std::string::npos; at = html.find(block, at + 1))
    ++blocks;
  EXPECT_GE(blocks, 2u);
  EXPECT_TRUE(Contains(html, "line 1\nline 2\n"));
  // A blank line stays inside its block.
  EXPECT_TRUE(Contains(html, "line 64\n\nline 65"));
  std::string joined = html;
  for (std::size_t at = joined.find(block); at != std::string::npos; at = joined.find(block, at))
    joined.replace(at, block.size(), "\n");
  for (int i = 1; i < 200; ++i)
    EXPECT_TRUE(Contains(joined, "line " + std::to_string(i) + "\n")) << i;
}

TEST(MessageBody, InlinePicturesAreServedAndNotListedAgain) {
  MessageBuilder m;
  m.SetRtfBody(testing::EncapsulateHtml(
      "<html><body><p>Logo: <img src=\"cid:logo@example\" width=10></p></body></html>"));
  m.AddAttachment("logo.png", testing::TinyPng()).SetContentId("<logo@example>");
  m.AddAttachment("notes.txt", {'h', 'i'});
  m.AddAttachment("tracking.gif", {'G', 'I', 'F'}).SetHidden(true);
  const MessageBody body = BodyOf(m);
  EXPECT_EQ(body.source, BodySource::kEncapsulatedHtml);
  EXPECT_EQ(body.inline_attachments, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(body.listed_attachments, (std::vector<bool>{false, true, false}));
  const BodyPart* logo = FindPart(body.parts, "cid:logo@example");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->bytes, testing::TinyPng());
  EXPECT_EQ(logo->attachment, 0u);

  // A rich-text body carries its own pictures; attachments stay listed.
  MessageBuilder rich;
  rich.SetRtfBody(testing::RtfBuilder().Picture(testing::TinyPng(), "pngblip", 30, 15).Build());
  rich.AddAttachment("logo.png", testing::TinyPng()).SetContentId("<logo@example>");
  const MessageBody rich_body = BodyOf(rich);
  EXPECT_EQ(rich_body.source, BodySource::kRichText);
  ASSERT_EQ(rich_body.parts.size(), 1u);
  EXPECT_TRUE(Contains(rich_body.html, "src=\"cid:" + rich_body.parts[0].content_id + "\""));
  EXPECT_EQ(rich_body.listed_attachments, std::vector<bool>{true});
}

}  // namespace
}  // namespace qm::html
