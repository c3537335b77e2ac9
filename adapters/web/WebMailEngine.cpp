// The mail engine bound to the renderer and the print layer: pages are rendered in this
// process, and the PDF goes where the default printer says.
#include "adapters/web/WebMailEngine.h"

#include <QLocale>
#include <QPrinter>

#include "adapters/files/MessageFiles.h"
#include "adapters/qt/PrintLayer.h"
#include "platform/PdfWriterPrinter.h"

namespace qm::web {

namespace {

constexpr double kPdfWriterMarginMm = 20.0;

}  // namespace

QPageLayout PageLayoutFor(const std::string& printer) {
  if (printer != kPdfWriterPrinterName) {
    QPrinter queue(QPrinter::HighResolution);
    queue.setPrinterName(QString::fromStdString(printer));
    if (queue.isValid() && queue.printerName() == QString::fromStdString(printer)) {
      return queue.pageLayout();
    }
    // An unknown queue cannot take the printout either; delivering it says so.
  }
  const QPageSize size = QLocale().measurementSystem() == QLocale::ImperialUSSystem
                             ? QPageSize(QPageSize::Letter)
                             : QPageSize(QPageSize::A4);
  return QPageLayout(
      size, QPageLayout::Portrait,
      QMarginsF(kPdfWriterMarginMm, kPdfWriterMarginMm, kPdfWriterMarginMm, kPdfWriterMarginMm),
      QPageLayout::Millimeter);
}

mail::DocumentPrinter WebDocumentPrinter(HtmlPdfRenderer& renderer, Printers& printers,
                                         linux_platform::FileRegistry& registry) {
  return [&renderer, &printers, &registry](const mail::MailDocument& document) {
    const QByteArray pdf = renderer.Render(document.html, document.parts,
                                           PageLayoutFor(printers.DefaultPrinterName()));
    qt::DeliverPdf(pdf, document.name, printers, registry);
  };
}

std::unique_ptr<Automation> CreateMailEngine(HtmlPdfRenderer& renderer, Printers& printers,
                                             linux_platform::FileRegistry& registry) {
  return std::make_unique<mail::MailEngine>(
      WebDocumentPrinter(renderer, printers, registry),
      [](const std::string& path) { return MessageFile::Open(path); });
}

}  // namespace qm::web
