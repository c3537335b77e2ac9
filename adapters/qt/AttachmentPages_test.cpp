/*
 * Tests the attachment page builders by counting the sheets in the PDFs that PicturePages,
 * TextPages and NoticePage return. It also checks that unreadable or oversized pictures raise
 * AttachmentPageError with a reason that begins as expected. AttachmentText is checked to choose
 * the charset by byte order mark, then the MIME type's charset, then UTF-8 validity, then the code
 * page. Test pictures are encoded in memory by Picture, and sheets are counted by Pages from the
 * raw PDF bytes.
 */
#include "adapters/qt/AttachmentPages.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPageSize>
#include <QRegularExpression>

#include "testing/TinyPictures.h"

namespace qm::qt {
namespace {

QPageLayout A4() {
  return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                     QPageLayout::Millimeter);
}

// Counts page objects: "[^s]" keeps the single "/Pages" tree node from adding one to every count.
int Pages(const QByteArray& pdf) {
  return static_cast<int>(
      QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

// A solid-colour picture encoded in memory; a format Qt cannot write fails the test here but still
// returns the empty bytes.
QByteArray Picture(const char* format, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return bytes;
}

TEST(AttachmentPagesTest, APictureIsOneSheet) {
  EXPECT_EQ(Pages(PicturePages(Picture("PNG", 40, 30), A4())), 1);
  // Larger than the page: scaled down, still one sheet.
  EXPECT_EQ(Pages(PicturePages(Picture("JPEG", 4000, 6000), A4())), 1);
}

TEST(AttachmentPagesTest, EachPageOfATiffIsASheet) {
  // Without the TIFF plugin the reader cannot split frames, so the test is skipped rather than
  // failed.
  if (!QImageReader::supportedImageFormats().contains("tiff"))
    GTEST_SKIP() << "Qt's TIFF plugin (qt6-image-formats-plugins) is not installed";
  const std::vector<std::uint8_t> tiff = testing::MultiPageTiff(3);
  EXPECT_EQ(Pages(PicturePages(QByteArray(reinterpret_cast<const char*>(tiff.data()),
                                          static_cast<qsizetype>(tiff.size())),
                               A4())),
            3);
}

TEST(AttachmentPagesTest, WhatCannotBeAPictureSaysWhyWithoutDecoding) {
  // A PNG header claiming 20000 x 20000 pixels, and nothing after it: refused by its size.
  const std::vector<std::uint8_t> bomb = testing::PngHeaderOnly(20000, 20000);
  // The first case is refused from its header alone; the last keeps only a PNG's first 40 bytes,
  // so its format is recognised but its data is cut short.
  const struct {
    QByteArray bytes;
    const char* reason;
  } cases[] = {
      {QByteArray(reinterpret_cast<const char*>(bomb.data()), static_cast<qsizetype>(bomb.size())),
       "the picture is too large (20000 x 20000 pixels)"},
      {QByteArray("not a picture at all"), "the picture's format cannot be read here"},
      {Picture("PNG", 10, 10).left(40), "the picture cannot be read"},
  };
  for (const auto& c : cases) {
    try {
      PicturePages(c.bytes, A4());
      // Reached only when no exception was raised, that is, when the bad bytes printed.
      ADD_FAILURE() << "printed: " << c.reason;
    } catch (const AttachmentPageError& error) {
      // rfind at 0 equals 0 only when what() starts with the reason, so the message may carry more
      // text after it.
      EXPECT_EQ(std::string(error.what()).rfind(c.reason, 0), 0u) << error.what();
    }
  }
}

TEST(AttachmentPagesTest, TextAndNoticePages) {
  EXPECT_EQ(Pages(NoticePage("Attachment not printed: a.bin (x, 1 byte): why", A4())), 1);
  std::string lines;
  for (int i = 0; i < 200; ++i)
    lines += "line " + std::to_string(i) + "\n";
  // 200 short lines cannot fit on two A4 sheets in the monospaced font.
  EXPECT_GE(Pages(TextPages(lines, A4())), 3);
  // A line longer than the page is wrapped, not cut: it needs more than one sheet at 20000.
  EXPECT_GE(Pages(TextPages(std::string(20000, 'x'), A4())), 2);
  // One byte over kMaxTextBytes is refused rather than laid out.
  EXPECT_THROW(TextPages(std::string(kMaxTextBytes + 1, 'x'), A4()), AttachmentPageError);
}

TEST(AttachmentPagesTest, TextCharsetByMarkTypeUtf8ThenCodePage) {
  const auto bytes = [](std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
  };
  // The code page decides only where neither a mark nor a charset does: the 1251 case with valid
  // UTF-8 is kept as UTF-8, and invalid UTF-8 falls to 1252.
  const struct {
    std::string_view bytes, type;
    std::uint32_t code_page;
    std::string_view expected;
  } cases[] = {
      {"\xEF\xBB\xBF\xC3\xA9t\xC3\xA9", "text/plain", 1252, "\xC3\xA9t\xC3\xA9"},
      {std::string_view("\xFF\xFE\xE9\0t\0", 6), "", 1252, "\xC3\xA9t"},
      {std::string_view("\xFE\xFF\0\xE9\0t", 6), "", 1252, "\xC3\xA9t"},
      // Windows-1251 Cyrillic in a message of that code page.
      {"\xCF\xF0\xE8\xE2\xE5\xF2", "text/plain", 1251,
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      // The same bytes named KOI8-R by their type.
      {"\xF0\xD2\xC9\xD7\xC5\xD4", "text/plain; charset=\"koi8-r\"", 1252,
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"gr\xC3\xBC\xC3\x9F", "", 1251, "gr\xC3\xBC\xC3\x9F"},
      {"gr\xFC\xDF", "", 1252, "gr\xC3\xBC\xC3\x9F"},
  };
  for (const auto& c : cases) {
    // The string_views with explicit length 6 keep their embedded zero bytes in the copy handed to
    // AttachmentText as a span.
    const std::vector<std::uint8_t> data = bytes(c.bytes);
    EXPECT_EQ(AttachmentText(data, c.type, c.code_page), c.expected) << c.type;
  }
}

}  // namespace
}  // namespace qm::qt
