// Attachments printed with Qt's picture readers, text layout and PDF writer.
#include "adapters/qt/AttachmentPages.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>

#include "adapters/qt/PrintLayer.h"
#include "converter/TextCodec.h"
#include "text/Utf8.h"

namespace qm::qt {

namespace {

constexpr int kResolution = 300;
constexpr double kDefaultDpi = 96.0;
constexpr double kInchesPerMeter = 39.3700787;

// A PDF writer on a buffer, with the run's page layout.
struct PdfOnBuffer {
  explicit PdfOnBuffer(const QPageLayout& page_layout)
      : buffer(&bytes), writer(&buffer), layout(page_layout) {
    buffer.open(QIODevice::WriteOnly);
    writer.setPageLayout(layout);
    writer.setResolution(kResolution);
    writer.setCreator(QStringLiteral("Quillmere"));
  }
  // The finished PDF, on exactly the layout's paper (the writer rounds it to whole points).
  QByteArray Finished() const {
    try {
      return OnPaper(bytes, layout);
    } catch (const Failure& failure) {
      throw AttachmentPageError(failure.Description());
    }
  }
  QByteArray bytes;
  QBuffer buffer;
  QPdfWriter writer;
  const QPageLayout layout;
};

// The picture's own size in the writer's dots: its resolution when it says one.
QSizeF NaturalSize(const QImage& image) {
  const auto dpi = [](int dots_per_meter) {
    const double value = dots_per_meter / kInchesPerMeter;
    return value >= 10.0 && value <= 5000.0 ? value : kDefaultDpi;
  };
  return QSizeF(image.width() * kResolution / dpi(image.dotsPerMeterX()),
                image.height() * kResolution / dpi(image.dotsPerMeterY()));
}

}  // namespace

QByteArray PicturePages(const QByteArray& bytes, const QPageLayout& layout) {
  QBuffer source;
  source.setData(bytes);
  source.open(QIODevice::ReadOnly);
  QImageReader reader(&source);
  reader.setAutoTransform(true);
  if (!reader.canRead()) {
    throw AttachmentPageError(reader.format().isEmpty() ? "the picture's format cannot be read here"
                                                        : "the picture cannot be read");
  }
  // Only a TIFF's images are pages; a GIF's or WebP's are the frames of one animation. The
  // TIFF reader finds its next page only once it has counted them.
  const int images =
      reader.format() == "tiff" ? std::min(reader.imageCount(), kMaxPicturePages) : 1;
  PdfOnBuffer pdf(layout);
  QPainter painter;
  int pages = 0;
  do {
    // The size the header claims, before anything is decoded.
    const QSize claimed = reader.size();
    if (claimed.isValid() &&
        static_cast<std::int64_t>(claimed.width()) * claimed.height() > kMaxPicturePixels) {
      throw AttachmentPageError("the picture is too large (" + std::to_string(claimed.width()) +
                                " x " + std::to_string(claimed.height()) + " pixels)");
    }
    const QImage image = reader.read();
    if (image.isNull()) {
      if (pages > 0) break;  // a damaged later page of a TIFF: the pages before it print
      throw AttachmentPageError("the picture cannot be read (" +
                                reader.errorString().toStdString() + ")");
    }
    if (static_cast<std::int64_t>(image.width()) * image.height() > kMaxPicturePixels)
      throw AttachmentPageError("the picture is too large");
    if (pages == 0) {
      if (!painter.begin(&pdf.writer)) throw AttachmentPageError("no PDF could be written");
    } else {
      pdf.writer.newPage();
    }
    const QRectF area(QPointF(0, 0), QSizeF(pdf.writer.width(), pdf.writer.height()));
    QSizeF size = NaturalSize(image);
    if (size.width() > area.width() || size.height() > area.height())
      size.scale(area.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(area.topLeft() + QPointF((area.width() - size.width()) / 2, 0), size),
                      image);
    ++pages;
  } while (pages < images && reader.jumpToNextImage());
  painter.end();
  pdf.buffer.close();
  return pdf.Finished();
}

QByteArray TextPages(const std::string& text, const QPageLayout& layout) {
  if (text.size() > kMaxTextBytes) throw AttachmentPageError("the text is too long to print");
  PdfOnBuffer pdf(layout);
  QTextDocument document;
  // Laid out for the writer's page area, as the converter route's text is: no margins of the
  // document's own on top of the page's, no page numbers.
  document.documentLayout()->setPaintDevice(&pdf.writer);
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSizeF(9.0);
  document.setDefaultFont(font);
  QTextOption option = document.defaultTextOption();
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document.setDefaultTextOption(option);
  document.setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  document.setPageSize(QSizeF(pdf.writer.pageLayout().paintRectPixels(kResolution).size()));
  document.print(&pdf.writer);
  pdf.buffer.close();
  return pdf.Finished();
}

QByteArray NoticePage(const std::string& notice, const QPageLayout& layout) {
  PdfOnBuffer pdf(layout);
  QPainter painter;
  if (!painter.begin(&pdf.writer)) throw AttachmentPageError("no PDF could be written");
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSizeF(11.0);
  painter.setFont(font);
  const QRectF area(0, 0, pdf.writer.width(), pdf.writer.height());
  painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   QString::fromUtf8(notice.data(), static_cast<qsizetype>(notice.size())));
  painter.end();
  pdf.buffer.close();
  return pdf.Finished();
}

std::string AttachmentText(std::span<const std::uint8_t> bytes, std::string_view mime_type,
                           std::uint32_t message_code_page) {
  const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (content.substr(0, 3) == "\xEF\xBB\xBF") return utf8::Sanitize(content.substr(3));
  if (content.substr(0, 2) == "\xFF\xFE") return text::Utf16LeToUtf8(bytes.subspan(2));
  if (content.substr(0, 2) == "\xFE\xFF") {
    std::vector<std::uint8_t> swapped(bytes.begin() + 2,
                                      bytes.end() - static_cast<std::ptrdiff_t>(bytes.size() % 2));
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2)
      std::swap(swapped[i], swapped[i + 1]);
    return text::Utf16LeToUtf8(swapped);
  }
  // "text/plain; charset=koi8-r"
  const std::size_t charset = mime_type.find("charset=");
  if (charset != std::string_view::npos) {
    std::string name(mime_type.substr(charset + 8));
    name = name.substr(0, name.find(';'));
    std::erase(name, '"');
    if (const auto code_page = text::CodePageFromCharsetName(name)) {
      if (*code_page == 65001) return utf8::Sanitize(content);
      return text::DecodeCodePage(content, *code_page);
    }
  }
  if (utf8::IsValid(content)) return std::string(content);
  return text::DecodeCodePage(content, message_code_page);
}

}  // namespace qm::qt
