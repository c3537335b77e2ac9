// Rich text laid out as a QTextDocument and written as PDF bytes (QPdfWriter on a buffer);
// finished PDFs go to the built-in PDF writer printer (an output file written whole) or to a
// CUPS queue (one PDF job through libcups).
#include "adapters/qt/PrintLayer.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QLocale>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "adapters/files/MessageFiles.h"
#include "adapters/linux/CupsJob.h"
#include "adapters/pdf/PaperSize.h"
#include "adapters/pdf/PdfAssembly.h"
#include "platform/PdfWriterPrinter.h"

namespace qm::qt {

namespace {

constexpr const char* kDefaultFont = "Times New Roman";
constexpr int kPdfResolution = 600;
constexpr double kPdfMarginMm = 20.0;
constexpr const char* kPdfCreator = "Quillmere";
constexpr const char* kPdfFolder = "PDF";
constexpr const char* kPdfExtension = ".pdf";
constexpr const char* kFallbackTitle = "PrintOut";
// Bounds every wait of a job on a queue: a big document over a slow link still fits.
constexpr std::chrono::milliseconds kJobDeadline(30000);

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
  target.setDocumentMargin(0);  // the page's margins frame the text
  QTextCursor cursor(&target);
  bool first = true;
  for (const rtf::Paragraph& paragraph : document.paragraphs) {
    if (!first) cursor.insertBlock();
    first = false;
    for (const rtf::Run& run : paragraph.runs)
      cursor.insertText(ToQt(run.text), CharFormatOf(run.format));
  }
}

QPageSize LocalPageSize() {
  return QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize(QPageSize::Letter)
                                                                    : QPageSize(QPageSize::A4);
}

// A title as a file name, in bytes: no folder separators, nothing empty.
std::string FileNameOf(const std::string& title) {
  std::string name = title;
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  if (name.empty() || name == "." || name == "..") name = kFallbackTitle;
  return name;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home != nullptr && home[0] == '/' ? std::string(home) : QDir::homePath().toStdString();
}

}  // namespace

void RemoveAbandonedPdfs(const std::string& folder) {
  RemoveStaleTemporaries(folder.empty() ? "." : folder, kPdfTempPrefix, kAbandonedAfter);
}

void WritePdfFile(const QByteArray& pdf, const std::string& file) {
  const std::filesystem::path path = file;
  auto failure = [](const std::string& what) {
    return Failure(err::kPathFileAccessError, "Path/File access error: " + what);
  };
  if (pdf.isEmpty()) throw failure(path.string() + ": the printout is empty");
  std::error_code error;
  // A name without a folder is written in the working folder, which is there.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  if (error) throw failure(path.parent_path().string() + ": " + error.message());
  {
    // The first PDF of this process into a folder clears what a killed run left there.
    static std::mutex mutex;
    static std::set<std::string> cleared;
    const std::lock_guard<std::mutex> lock(mutex);
    if (cleared.insert(path.parent_path().string()).second)
      RemoveAbandonedPdfs(path.parent_path().string());
  }
  try {
    // Named after this process and host, so that the next run into the folder knows a file
    // that a killed run left behind (RemoveStaleTemporaries).
    OutputFile output(path, OwnedTempName(kPdfTempPrefix));
    output.Write(std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
    output.Commit();
  } catch (const ConvertError& write_error) {
    throw failure(write_error.what());  // names the file and the reason
  }
}

QSizeF PaperPoints(const QPageLayout& layout) {
  const QPageSize paper = layout.pageSize();
  const QSizeF defined = paper.definitionSize();
  QSizeF points;
  switch (paper.definitionUnits()) {
    case QPageSize::Point:
      points = defined;
      break;
    case QPageSize::Inch:
      points = defined * 72.0;
      break;
    case QPageSize::Millimeter:
      points = defined * (72.0 / 25.4);
      break;
    default:  // picas, didots and ciceros, as Qt converts them to millimetres
      points = paper.size(QPageSize::Millimeter) * (72.0 / 25.4);
      break;
  }
  return layout.orientation() == QPageLayout::Landscape ? points.transposed() : points;
}

QByteArray OnPaper(const QByteArray& pdf, const QPageLayout& layout) {
  const QSizeF paper = PaperPoints(layout);
  try {
    const std::string placed =
        pdf::OnPaper(std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())),
                     paper.width(), paper.height());
    return QByteArray(placed.data(), static_cast<qsizetype>(placed.size()));
  } catch (const pdf::PdfError& error) {
    throw Failure(err::kAutomationError,
                  std::string("The printout could not be put on its paper: ") + error.what() + ".");
  }
}

// The page size is given before printing, so Qt adds no margin or page numbers of its own.
QByteArray RenderPdf(const rtf::Document& document, const std::string& title,
                     const QPageLayout& layout, int* pages) {
  QByteArray pdf;
  {
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kPdfResolution);
    writer.setTitle(ToQt(title));
    writer.setCreator(kPdfCreator);
    writer.setPageLayout(layout);
    QTextDocument text;
    text.documentLayout()->setPaintDevice(&writer);
    Fill(text, document);
    text.setPageSize(QSizeF(writer.pageLayout().paintRectPixels(kPdfResolution).size()));
    text.print(&writer);
    if (pages != nullptr) *pages = text.pageCount();
  }
  return OnPaper(pdf, layout);
}

QPageLayout PageLayoutFor(const std::string& printer) {
  if (printer == kPdfWriterPrinterName) {
    return QPageLayout(LocalPageSize(), QPageLayout::Portrait,
                       QMarginsF(kPdfMarginMm, kPdfMarginMm, kPdfMarginMm, kPdfMarginMm),
                       QPageLayout::Millimeter);
  }
  QPrinter queue(QPrinter::HighResolution);
  queue.setPrinterName(ToQt(printer));
  // An unknown name silently falls back to another printer: refuse that.
  if (queue.printerName() != ToQt(printer) || !queue.isValid()) {
    throw Failure(err::kPrinterError, "Printer error: " + printer + " is not available");
  }
  return queue.pageLayout();
}

std::string PdfWriterOutputPath(const std::string& document_name,
                                linux_platform::FileRegistry& registry) {
  std::optional<std::string> bypass =
      registry.GetCurrentUserValue(kPdfWriterKey, kPdfWriterBypassSaveAs);
  std::optional<std::string> output =
      registry.GetCurrentUserValue(kPdfWriterKey, kPdfWriterOutputFile);
  if (bypass && *bypass == "1" && output && !output->empty()) return *output;
  return HomeFolder() + "/" + kPdfFolder + "/" + FileNameOf(document_name) + kPdfExtension;
}

void DeliverPdf(const QByteArray& pdf, const std::string& document_name, Printers& printers,
                linux_platform::FileRegistry& registry) {
  const std::string printer = printers.DefaultPrinterName();
  if (printer == kPdfWriterPrinterName) {
    WritePdfFile(pdf, PdfWriterOutputPath(document_name, registry));
  } else {
    linux_platform::PrintPdfOnQueue(
        printer, document_name,
        std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())), kJobDeadline);
  }
}

void PrintRichText(const rtf::Document& document, const std::string& document_name,
                   Printers& printers, linux_platform::FileRegistry& registry) {
  const QPageLayout layout = PageLayoutFor(printers.DefaultPrinterName());
  DeliverPdf(RenderPdf(document, document_name, layout), document_name, printers, registry);
}

}  // namespace qm::qt
