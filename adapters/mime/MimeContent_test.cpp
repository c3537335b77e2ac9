// Internet messages as the mail engine prints them: the HTML of an alternative, pictures by
// cid:, encoded words and charsets, quoted-printable and base64, attachments by name.
#include "adapters/mime/MimeContent.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "converter/ConvertError.h"

namespace qm::mime {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Views the text's bytes as an unsigned byte span, without copying them.
mail::MailContent Read(std::string_view text) {
  return ReadMimeContent(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// A mixed message holding an alternative (quoted-printable Latin-1 plain text, then a related part
// with HTML and a picture named by cid), a named CSV attachment and an attached message. Its
// headers use encoded words in two charsets.
constexpr std::string_view kRelated =
    "From: =?UTF-8?B?SsO8cmdlbiBNw7xsbGVy?= <jm@example.de>\r\n"
    "To: Ann Archer <ann@example.org>, bob@example.org\r\n"
    "Cc: =?ISO-8859-1?Q?Ren=E9e?= <renee@example.fr>\r\n"
    "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=\r\n"
    "Date: Mon, 6 Dec 2021 19:05:09 +0000\r\n"
    "Message-ID: <1@example.de>\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"mixed\"\r\n"
    "\r\n"
    "--mixed\r\n"
    "Content-Type: multipart/alternative; boundary=\"alt\"\r\n"
    "\r\n"
    "--alt\r\n"
    "Content-Type: text/plain; charset=iso-8859-1\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "Sch=F6ne Gr=FC=DFe\r\n"
    "--alt\r\n"
    "Content-Type: multipart/related; boundary=\"rel\"\r\n"
    "\r\n"
    "--rel\r\n"
    "Content-Type: text/html; charset=iso-8859-1\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "<html><head><meta charset=3D\"iso-8859-1\"></head><body><p>Sch=F6ne Gr=FC=DFe</p>"
    "<img src=3D\"cid:logo@x\"></body></html>\r\n"
    "--rel\r\n"
    "Content-Type: image/png\r\n"
    "Content-ID: <logo@x>\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "iVBORw0KGgo=\r\n"
    "--rel--\r\n"
    "--alt--\r\n"
    "--mixed\r\n"
    "Content-Type: text/csv; name=\"figures.csv\"\r\n"
    "Content-Disposition: attachment; filename=\"figures.csv\"\r\n"
    "\r\n"
    "a,b\r\n"
    "--mixed\r\n"
    "Content-Type: message/rfc822\r\n"
    "\r\n"
    "From: x@example.org\r\n"
    "Subject: Forwarded one\r\n"
    "\r\n"
    "inner\r\n"
    "--mixed--\r\n";

TEST(MimeContent, AnAlternativePrintsItsHtmlWithThePicturesItShows) {
  const mail::MailContent content = Read(kRelated);
  EXPECT_EQ(content.subject, "Grüße aus Köln");
  EXPECT_EQ(content.sender_name, "Jürgen Müller");
  EXPECT_EQ(content.sender_address, "jm@example.de");
  EXPECT_EQ(content.to, "Ann Archer; bob@example.org");
  EXPECT_EQ(content.cc, "Renée");
  EXPECT_EQ(content.sent_time, 1638817509);
  EXPECT_EQ(content.body_format, body_format::kHtml);
  // Decoded to UTF-8, and said so: the part's own charset declaration no longer applies.
  EXPECT_THAT(content.body_html, HasSubstr("<p>Schöne Grüße</p>"));
  // DeclareUtf8 replaced the part's own charset declaration, so the old charset name no longer
  // appears.
  EXPECT_THAT(content.body_html, Not(HasSubstr("iso-8859-1")));
  EXPECT_EQ(content.body, "Schöne Grüße");  // the line break before a boundary is the boundary's
  // Only the picture becomes a body part, because the HTML names its content id. The CSV is listed
  // by file name, and the attached message by its subject plus ".eml".
  ASSERT_EQ(content.body_parts.size(), 1u);
  EXPECT_EQ(content.body_parts[0].content_id, "logo@x");
  EXPECT_EQ(content.body_parts[0].mime_type, "image/png");
  EXPECT_EQ(content.body_parts[0].bytes,
            (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  // Files come before attached messages in this list.
  EXPECT_THAT(content.attachment_names, ElementsAre("figures.csv", "Forwarded one.eml"));
}

// A single-part message whose base64 body is plain UTF-8: no HTML, the body gets CR LF line ends,
// and no attachments, since the body is the only leaf.
TEST(MimeContent, PlainMailAndUnnamedParts) {
  const mail::MailContent content = Read(
      "From: ann@example.org\nSubject: Plain\nDate: Tue, 7 Dec 2021 08:00:00 +0100\n"
      "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n\n"
      "TGluZSBvbmUKTGluZSB0d28K\n");
  EXPECT_EQ(content.sender_address, "ann@example.org");
  EXPECT_EQ(content.sent_time, 1638860400);
  EXPECT_TRUE(content.body_html.empty());
  EXPECT_EQ(content.body, "Line one\r\nLine two\r\n");
  EXPECT_TRUE(content.attachment_names.empty());
}

// Empty input, words with no header, and binary bytes are all rejected, because none of them has
// From, Date or Message-ID.
TEST(MimeContent, WhatIsNoMessageIsSaidSo) {
  for (std::string_view text : {std::string_view(""), std::string_view("just some words\n"),
                                std::string_view("\xD0\xCF\x11\xE0 broken")}) {
    EXPECT_THROW(Read(text), ConvertError) << text;
  }
}

// Every part opens another multipart, so 40 levels nest past kMaxDepth and Collect throws.
TEST(MimeContent, NestingIsBounded) {
  std::string text = "From: a@b\nContent-Type: multipart/mixed; boundary=b0\n\n";
  for (int i = 0; i < 40; ++i) {
    text += "--b" + std::to_string(i) + "\nContent-Type: multipart/mixed; boundary=b" +
            std::to_string(i + 1) + "\n\n";
  }
  EXPECT_THROW(Read(text), ConvertError);
}

}  // namespace
}  // namespace qm::mime

namespace qm::mime {
namespace {

// Attachments come in message order. The HTML and plain bodies, and the picture the HTML shows,
// are left out. The CSV's bytes end before the line break that belongs to the next boundary.
TEST(MimeContent, AttachmentsComeWithTheirBytesInOrderWithoutThePicturesTheBodyShows) {
  const std::string_view text = kRelated;
  const std::vector<MimeAttachment> attachments = ReadMimeAttachments(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  ASSERT_EQ(attachments.size(), 2u);
  EXPECT_EQ(attachments[0].name, "figures.csv");
  EXPECT_EQ(attachments[0].mime_type, "text/csv");
  EXPECT_EQ(std::string(attachments[0].bytes.begin(), attachments[0].bytes.end()), "a,b");
  EXPECT_FALSE(attachments[0].message);
  EXPECT_EQ(attachments[1].name, "Forwarded one.eml");
  EXPECT_TRUE(attachments[1].message);
  // The attached message whole, readable again as a message.
  EXPECT_EQ(ReadMimeContent(attachments[1].bytes).subject, "Forwarded one");
  // A single byte has no header, so it is no message.
  EXPECT_THROW(ReadMimeAttachments(std::vector<std::uint8_t>{'x'}), ConvertError);
}

}  // namespace
}  // namespace qm::mime
