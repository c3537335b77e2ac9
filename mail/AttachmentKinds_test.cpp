/*
 * Checks KindOf with a table of cases in which the bytes come first, then the name and the type,
 * and checks the notice sheet's wording and size text. Each case's bytes come from a text literal.
 * Literals that end with sv keep their embedded zero bytes, which a plain C string would cut
 * short.
 */
#include "mail/AttachmentKinds.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm::mail {
namespace {

// Every character becomes one byte, embedded zeros included.
std::vector<std::uint8_t> Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(AttachmentKindsTest, KindFromBytesThenTypeThenName) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view type, name, bytes;
    AttachmentKind kind;
  };
  // Two cases share the same leading bytes and differ only by extension: ".msg" gives a message
  // and ".doc" an office file. In "BMW parts list" the bytes after "BM" are not the zeros a
  // picture needs, so ".txt" decides. A zip matches no table and stays kOther.
  const Case cases[] = {
      // The bytes win over a wrong type or name.
      {"application/octet-stream", "scan.bin", "%PDF-1.7\n", AttachmentKind::kPdf},
      {"", "", "\r\n%PDF-1.4", AttachmentKind::kPdf},
      {"text/plain", "photo.txt", "\x89PNG\r\n\x1A\n\0\0"sv, AttachmentKind::kPicture},
      {"", "a", "\xFF\xD8\xFF\xE0"sv, AttachmentKind::kPicture},
      {"", "a", "GIF89a", AttachmentKind::kPicture},
      {"", "a", "II*\0"sv, AttachmentKind::kPicture},
      {"", "a", "MM\0*"sv, AttachmentKind::kPicture},
      {"", "a", "RIFF\x10\0\0\0WEBPVP8 "sv, AttachmentKind::kPicture},
      {"", "a.bmp", "BM\x36\0\0\0\0\0\0\0"sv, AttachmentKind::kPicture},
      // "BM" starting a text is not a picture.
      {"", "notes.txt", "BMW parts list", AttachmentKind::kText},
      // Then the extension, then the type, either case.
      {"application/octet-stream", "REPORT.CSV", "a,b", AttachmentKind::kText},
      {"", "server.log", "x", AttachmentKind::kText},
      {"text/plain; charset=koi8-r", "", "x", AttachmentKind::kText},
      {"TEXT/HTML", "", "<p>", AttachmentKind::kHtml},
      {"", "page.htm", "<p>", AttachmentKind::kHtml},
      {"", "inner.msg", "\xD0\xCF\x11\xE0"sv, AttachmentKind::kMessage},
      {"application/vnd.ms-outlook", "x", "", AttachmentKind::kMessage},
      {"message/rfc822", "", "From: a", AttachmentKind::kMimeMessage},
      {"", "sent.eml", "From: a", AttachmentKind::kMimeMessage},
      {"", "budget.xlsx", "PK\3\4"sv, AttachmentKind::kOffice},
      {"", "letter.doc", "\xD0\xCF\x11\xE0"sv, AttachmentKind::kOffice},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "x", "PK",
       AttachmentKind::kOffice},
      {"application/vnd.oasis.opendocument.text", "", "PK", AttachmentKind::kOffice},
      {"", "memo.rtf", "{\\rtf1", AttachmentKind::kOffice},
      {"application/zip", "archive.zip", "PK\3\4"sv, AttachmentKind::kOther},
      {"", "", "", AttachmentKind::kOther},
      {"", "folder.d/readme", "x", AttachmentKind::kOther},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = Bytes(c.bytes);
    // Streaming the type and name makes a failing case say which one it was.
    EXPECT_EQ(KindOf(c.type, c.name, bytes), c.kind) << c.type << " " << c.name;
  }
}

TEST(AttachmentKindsTest, NoticeSaysNameTypeSizeAndReason) {
  // 2048 bytes is exactly 2 KB, printed with one decimal.
  EXPECT_EQ(NoticeText("tool.exe", "application/x-msdownload", 2048, kUnknownTypeReason),
            "Attachment not printed: tool.exe (application/x-msdownload, 2.0 KB): this type of "
            "file cannot be printed");
  EXPECT_EQ(NoticeText("", "", 1, "it is damaged"),
            "Attachment not printed: (no name) (unknown type, 1 byte): it is damaged");
  EXPECT_EQ(ShortSize(0), "0 bytes");
  EXPECT_EQ(ShortSize(1023), "1023 bytes");
  // 5,345,280 bytes is 5220 KB, which exceeds 1024, so it becomes 5.098 MB and prints as "5.1 MB".
  EXPECT_EQ(ShortSize(5 * 1024 * 1024 + 100 * 1024), "5.1 MB");
  EXPECT_EQ(PrintedCount(3, 4), "printed 3 of 4");
  // A message without attachments gives empty text.
  EXPECT_EQ(PrintedCount(0, 0), "");
}

}  // namespace
}  // namespace qm::mail
