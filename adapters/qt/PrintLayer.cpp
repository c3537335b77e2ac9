// Lays the rich-text model out as a QTextDocument and prints it through QPrinter (CUPS
// queues) or QPdfWriter (the built-in PDF writer printer).
#include "adapters/qt/PrintLayer.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <cups/cups.h>

#include <cstdlib>

#include "platform/PdfWriterPrinter.h"

namespace qm::qt {

namespace {

constexpr const char* kDefaultFont = "Times New Roman";
constexpr int kPdfResolution = 600;
constexpr double kPdfMarginMm = 20.0;
constexpr const char* kPdfCreator = "Quillmere";
constexpr const char* kPdfFolder = "PDF";

QString ToQt(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QTextCharFormat CharFormatOf(const rtf::CharFormat& format) {
  QTextCharFormat out;
  out.setFontFamilies({ToQt(format.font.empty() ? kDefaultFont : format.font)});
  out.setFontPointSize(format.half_points > 0 ? format.half_points / 2.0 : 12.0);
  out.setFontWeight(format.bold ? QFont::Bold : QFont::Normal);
  out.setFontItalic(format.italic);
  out.setFontUnderline(format.underline);
  out.setForeground(QColor(static_cast<int>((format.color >> 16) & 0xFF),
                           static_cast<int>((format.color >> 8) & 0xFF),
                           static_cast<int>(format.color & 0xFF)));
  // Shaped text merges "fi" and "fl" into ligatures that text extraction then loses.
  out.setFontStyleStrategy(QFont::PreferNoShaping);
  return out;
}

void Fill(QTextDocument& target, const rtf::Document& document) {
  QFont base(kDefaultFont, 12);
  base.setStyleStrategy(QFont::PreferNoShaping);
  target.setDefaultFont(base);
  target.setDocumentMargin(0);  // the printer's margins frame the page
  QTextCursor cursor(&target);
  bool first = true;
  for (const rtf::Paragraph& paragraph : document.paragraphs) {
    if (!first) cursor.insertBlock();
    first = false;
    for (const rtf::Run& run : paragraph.runs)
      cursor.insertText(ToQt(run.text), CharFormatOf(run.format));
  }
}

// Prints on a paged device whose layout is set already. The page size is given before
// printing, so Qt adds no margin or page numbers of its own. Returns the number of pages.
int PrintOn(QPagedPaintDevice& device, const rtf::Document& document, int resolution) {
  QTextDocument text;
  text.documentLayout()->setPaintDevice(&device);
  Fill(text, document);
  const QRect page = device.pageLayout().paintRectPixels(resolution);
  text.setPageSize(QSizeF(page.size()));
  text.print(&device);
  return text.pageCount();
}

QPageSize LocalPageSize() {
  return QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize(QPageSize::Letter)
                                                                    : QPageSize(QPageSize::A4);
}

// A title as a file name: no folder separators, nothing empty.
QString FileNameOf(const std::string& title) {
  QString name = ToQt(title);
  name.replace('/', '_');
  name.replace(QChar('\0'), '_');
  if (name.isEmpty() || name == "." || name == "..") name = "PrintOut";
  return name;
}

void PrintToPdfWriter(const rtf::Document& document, const std::string& document_name,
                      linux_platform::FileRegistry& registry) {
  const QString path = ToQt(PdfWriterOutputPath(document_name, registry));
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath())) {
    throw Failure(err::kPathNotFound, "Path not found: " + info.absolutePath().toStdString());
  }
  {
    QPdfWriter writer(path);
    writer.setResolution(kPdfResolution);
    writer.setTitle(ToQt(document_name));
    writer.setCreator(kPdfCreator);
    writer.setPageLayout(PdfWriterPageLayout());
    PrintOn(writer, document, kPdfResolution);
  }
  if (QFileInfo(path).size() <= 0) {
    throw Failure(err::kPathFileAccessError, "Path/File access error: " + path.toStdString());
  }
}

void PrintToQueue(const rtf::Document& document, const std::string& document_name,
                  const std::string& queue) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPrinterName(ToQt(queue));
  // An unknown name silently falls back to another printer: refuse that.
  if (printer.printerName() != ToQt(queue) || !printer.isValid()) {
    throw Failure(err::kPrinterError, "Printer error: " + queue + " is not available");
  }
  printer.setDocName(ToQt(document_name));
  printer.setCreator(kPdfCreator);
  PrintOn(printer, document, printer.resolution());
  if (printer.printerState() == QPrinter::Error) {
    throw Failure(err::kPrinterError, "Printer error: the printout to " + queue + " failed");
  }
}

}  // namespace

QByteArray LayOutPdf(const rtf::Document& document, const std::string& title,
                     const QPageLayout& layout, int& pages) {
  QByteArray pdf;
  QBuffer buffer(&pdf);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setResolution(kPdfResolution);
    writer.setTitle(ToQt(title));
    writer.setCreator(kPdfCreator);
    writer.setPageLayout(layout);
    pages = PrintOn(writer, document, kPdfResolution);
  }
  return pdf;
}

QPageLayout PdfWriterPageLayout() {
  return QPageLayout(LocalPageSize(), QPageLayout::Portrait,
                     QMarginsF(kPdfMarginMm, kPdfMarginMm, kPdfMarginMm, kPdfMarginMm),
                     QPageLayout::Millimeter);
}

void DeliverPdf(const QByteArray& pdf, const std::string& document_name, Printers& printers,
                linux_platform::FileRegistry& registry) {
  const std::string printer = printers.DefaultPrinterName();
  if (printer == kPdfWriterPrinterName) {
    WritePdfFile(pdf, PdfWriterOutputPath(document_name, registry));
  } else {
    SubmitPdfJob(pdf, document_name, printer);
  }
}

void WritePdfFile(const QByteArray& pdf, const std::string& path) {
  const QString name = ToQt(path);
  const QFileInfo info(name);
  if (!QDir().mkpath(info.absolutePath())) {
    throw Failure(err::kPathNotFound, "Cannot write \"" + path + "\": its folder " +
                                          info.absolutePath().toStdString() +
                                          " is not there and cannot be made");
  }
  const auto fail = [&](const std::string& why) {
    throw Failure(err::kPathFileAccessError, "Cannot write \"" + path + "\": " + why);
  };
  // Unbuffered, so that a short write (a full disk, a file size limit) is seen here: through
  // the buffer it surfaced only in the commit, which then kept the PDF cut short.
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    fail(file.errorString().toStdString());
  const qint64 written = file.write(pdf);
  if (written != pdf.size()) {
    fail(written < 0 ? file.errorString().toStdString()
                     : "only " + std::to_string(written) + " of " + std::to_string(pdf.size()) +
                           " bytes could be written (the disk is full, or a size limit reached)");
  }
  if (!file.commit()) fail(file.errorString().toStdString());
}

void SubmitPdfJob(const QByteArray& pdf, const std::string& document_name,
                  const std::string& queue) {
  const int job =
      cupsCreateJob(CUPS_HTTP_DEFAULT, queue.c_str(), document_name.c_str(), 0, nullptr);
  if (job == 0) {
    throw Failure(err::kPrinterError,
                  "Printer error: " + queue + " is not available (" + cupsLastErrorString() + ")");
  }
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.c_str(), job, document_name.c_str(),
                        CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE ||
      cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), static_cast<size_t>(pdf.size())) !=
          HTTP_STATUS_CONTINUE ||
      cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str()) != IPP_STATUS_OK) {
    const std::string why = cupsLastErrorString();
    cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 0);
    throw Failure(err::kPrinterError,
                  "Printer error: the printout to " + queue + " failed (" + why + ")");
  }
}

std::string PdfWriterOutputPath(const std::string& document_name,
                                linux_platform::FileRegistry& registry) {
  std::optional<std::string> bypass =
      registry.GetCurrentUserValue(kPdfWriterKey, kPdfWriterBypassSaveAs);
  std::optional<std::string> output =
      registry.GetCurrentUserValue(kPdfWriterKey, kPdfWriterOutputFile);
  if (bypass && *bypass == "1" && output && !output->empty()) return *output;
  return (QDir::home().filePath(kPdfFolder) + "/" + FileNameOf(document_name) + ".pdf")
      .toStdString();
}

void PrintRichText(const rtf::Document& document, const std::string& document_name,
                   Printers& printers, linux_platform::FileRegistry& registry) {
  const std::string printer = printers.DefaultPrinterName();
  if (printer == kPdfWriterPrinterName) {
    PrintToPdfWriter(document, document_name, registry);
  } else {
    PrintToQueue(document, document_name, printer);
  }
}

}  // namespace qm::qt
