// The whole conversion on messages made by our writer, its failures, and the command line's
// promise: an output file after success, nothing at all (not even a temporary) after failure.
#include "converter/Converter.h"

#include <gtest/gtest.h>

#include "converter/CompressedRtf.h"
#include "converter/ConvertError.h"
#include "converter/FormatConstants.h"
#include "converter/RtfReader.h"
#include "converter/RtfWriter.h"
#include "msgwriter/MessageWriter.h"
#include "msgwriter/RtfCompressor.h"
#include "testing/GoodMessage.h"

namespace qm {
namespace {

using testing::MessageBuilder;

using testing::GoodMessage;

// Returns the ConvertError text, or an empty string when the conversion succeeds; no expected
// reason is empty, so a success never matches one.
std::string FailureOf(const MessageBuilder& b) {
  try {
    ConvertMessageToRtf(b.Build());
  } catch (const ConvertError& e) {
    return e.what();
  }
  return "";
}

TEST(Converter, WritesTheHeaderLinesThenTheBodyText) {
  // Paragraphs 0 to 3 are the four header lines, paragraph 4 is the empty line that the "\n\n"
  // after the Date line makes, and the body starts at paragraph 5.
  const std::string rtf = ConvertMessageToRtf(GoodMessage().Build());
  const rtf::Document doc = rtf::ReadRtf(rtf);
  EXPECT_EQ(doc.PlainText(),
            "From: Ann <ann@example.com>\nTo: Bob <bob@example.com>\nSubject: Re Plan\n"
            "Date: Mon, 6 Dec 2021 7:05:09 PM\n\nHello Bob,\ncafé €\n");
  // These values are kHeaderFont and kHeaderHalfPoints, that is, 22 half-points or 11 points.
  const rtf::CharFormat header{.font = "Times New Roman", .half_points = 22};
  for (std::size_t p = 0; p < 4; ++p) {
    ASSERT_EQ(doc.paragraphs[p].runs.size(), 1u);
    EXPECT_EQ(doc.paragraphs[p].runs[0].format, header);
  }
  // The body keeps the document default: its own fonts and bold are dropped.
  const rtf::CharFormat body{.font = std::string(rtf::kDefaultFontFamily)};
  // The body is appended with a default CharFormat, so after writing and reading back every body
  // run carries the document's default font family.
  for (std::size_t p = 5; p < doc.paragraphs.size(); ++p)
    for (const rtf::Run& r : doc.paragraphs[p].runs)
      EXPECT_EQ(r.format, body) << r.text;
}

// An RTF body that separates paragraphs by formatting alone (HTML kept in RTF whose block tags
// carry the breaks), and ends with paragraphs of tabs that would print as an empty page.
TEST(Converter, BreaksTheBodyWherePlainTextDoesAndEndsWithItsLastVisibleLine) {
  MessageBuilder b = GoodMessage();
  b.SetRtfBody(
      "{\\rtf1\\ansi\\fromhtml1 {\\*\\htmltag243 <center>}View EULA Online{\\*\\htmltag251 "
      "</center>}{\\*\\htmltag67 <hr>}{\\*\\htmltag87 <b>}\\htmlrtf {\\b \\htmlrtf0 This line is "
      "in bold.{\\*\\htmltag95 </b>}\\htmlrtf }\\htmlrtf0 {\\*\\htmltag3 \\par }Blue\\par "
      "\\tab\\par  \\tab \\par\\par}");
  // The plain body tells the converter where the RTF's paragraphs break. The expected body has no
  // underline row, because only line ends are taken from the plain body. The tab-only paragraphs
  // are dropped as trailing blank lines, and the final empty entry follows the line end kept after
  // "Blue".
  b.SetBody("View EULA Online\r\n______\r\nThis line is in bold.\r\n\r\nBlue\r\n\t\r\n");
  const rtf::Document doc = rtf::ReadRtf(ConvertMessageToRtf(b.Build()));
  std::vector<std::string> body;
  for (std::size_t p = 5; p < doc.paragraphs.size(); ++p)
    body.push_back(doc.paragraphs[p].Text());
  EXPECT_EQ(body,
            (std::vector<std::string>{"View EULA Online", "This line is in bold.", "Blue", ""}));
}

TEST(Converter, ConvertsUncompressedBodiesThatDeclareTooMuch) {
  MessageBuilder b = GoodMessage();
  // The stored body declares 12 more bytes than it holds; the conversion must still find the text.
  b.SetCompressedRtf(testing::MakeMelaRtf(testing::kGoodBody, 12));
  EXPECT_NE(rtf::RtfToText(ConvertMessageToRtf(b.Build())).find("Hello Bob"), std::string::npos);
}

TEST(Converter, FailsOnMessagesItCannotConvert) {
  // Each helper starts from the good message and changes one thing, so each failure can only come
  // from that change.
  auto without = [](std::uint16_t id) {
    MessageBuilder b = GoodMessage();
    b.Props().Remove(id);
    return b;
  };
  auto with_body = [](std::vector<std::uint8_t> stored) {
    MessageBuilder b = GoodMessage();
    b.SetCompressedRtf(std::move(stored));
    return b;
  };
  auto with_headers = [](std::string_view headers) {
    MessageBuilder b = GoodMessage();
    b.SetTransportHeaders(headers);
    return b;
  };
  auto bad_crc = testing::CompressRtf(testing::kGoodBody);
  bad_crc.back() ^= 0x55;
  MessageBuilder unsupported = GoodMessage();
  // The headers are stored under a property type that the message reader rejects, as the expected
  // reason shows.
  unsupported.Props().SetRawStream(msg::kPidTransportHeaders, 0x0048, {1, 2, 3});
  // Both faults at once: the headers' failure is held back until the body has been converted, so
  // the body's CRC text is the one reported.
  MessageBuilder unsupported_and_damaged = unsupported;
  unsupported_and_damaged.SetCompressedRtf(bad_crc);

  const struct {
    const char* name;
    MessageBuilder message;
    std::string reason;
  } cases[] = {
      {"no transport headers", without(msg::kPidTransportHeaders),
       "The message has no transport headers"},
      {"no RTF body", without(msg::kPidRtfCompressed), "The message has no RTF body"},
      {"empty RTF body", with_body({}), "The message has no RTF body"},
      {"damaged body", with_body(bad_crc), kRtfCrcFailedText},
      {"body that is not RTF", with_body(testing::CompressRtf("just text")),
       "The body is not valid RTF"},
      {"unsupported header type", unsupported, kUnsupportedTypeText},
      {"the body's failure comes before the headers'", unsupported_and_damaged, kRtfCrcFailedText},
      {"empty subject line",
       with_headers("From: a\nTo: b\nSubject: \nDate: Mon, 6 Dec 2021 19:05:09 +0000\n"),
       "The transport headers have no Subject value"},
      {"date without weekday",
       with_headers("From: a\nTo: b\nSubject: s\nDate: 6 Dec 2021 19:05:09 +0000\n"),
       "The Date header does not have the form \"Mon, 6 Dec 2021 19:05:09\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FailureOf(c.message), c.reason) << c.name;
  // Three arbitrary bytes are not a message file at all; the failure must still be a ConvertError.
  EXPECT_THROW(ConvertMessageToRtf(std::vector<std::uint8_t>{1, 2, 3}), ConvertError);
}

// Transport headers stored as 8-bit text read in the message's code page, or in its internet
// code page when it names no other, as the mail engine reads its strings.
TEST(Converter, ReadsEightBitHeadersInTheMessageCodePage) {
  namespace prop = testing::prop;
  const struct {
    const char* name;
    std::uint16_t code_page_property;
    std::int32_t code_page;
    std::string from, subject;
    std::string expected_from, expected_subject;
  } cases[] = {
      {"1251", prop::kInternetCodepage, 1251, "\xC8\xE2\xE0\xED <i@x.ru>",
       "\xCF\xF0\xE8\xE2\xE5\xF2", "Иван <i@x.ru>", "Привет"},
      {"932", prop::kMessageCodepage, 932, "\x8E\x52\x93\x63 <y@x.jp>", "\x93\xFA\x96\x7B\x8C\xEA",
       "山田 <y@x.jp>", "日本語"},
      {"950", prop::kInternetCodepage, 950, "\xA7\xF5 <l@x.tw>", "\xA4\xA4\xA4\xE5", "李 <l@x.tw>",
       "中文"},
  };
  // Each case sets the code page through one of the two properties, stores the headers as 8-bit
  // text and checks that the From and Subject paragraphs decode to the expected characters.
  for (const auto& c : cases) {
    MessageBuilder b = GoodMessage();
    b.Props().SetInt32(c.code_page_property, c.code_page);
    b.Props().SetString8(msg::kPidTransportHeaders,
                         "From: " + c.from + "\r\nTo: b@x\r\nSubject: " + c.subject +
                             "\r\nDate: Mon, 6 Dec 2021 19:05:09 +0000\r\n");
    const rtf::Document doc = rtf::ReadRtf(ConvertMessageToRtf(b.Build()));
    ASSERT_GE(doc.paragraphs.size(), 4u) << c.name;
    EXPECT_EQ(doc.paragraphs[0].Text(), "From: " + c.expected_from) << c.name;
    EXPECT_EQ(doc.paragraphs[2].Text(), "Subject: " + c.expected_subject) << c.name;
  }
}

}  // namespace
}  // namespace qm
