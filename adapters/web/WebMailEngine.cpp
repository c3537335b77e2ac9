// The mail engine bound to the renderer and the print layer: pages are rendered in this
// process, and the PDF goes where the default printer says.
#include "adapters/web/WebMailEngine.h"

#include "adapters/files/MessageFiles.h"
#include "adapters/files/PosixLocalTime.h"
#include "adapters/qt/PrintLayer.h"

namespace qm::web {

mail::DocumentPrinter WebDocumentPrinter(HtmlPdfRenderer& renderer, Printers& printers,
                                         linux_platform::FileRegistry& registry) {
  return [&renderer, &printers, &registry](const mail::MailDocument& document) {
    const QByteArray pdf = renderer.Render(document.html, document.parts,
                                           qt::PageLayoutFor(printers.DefaultPrinterName()));
    qt::DeliverPdf(pdf, document.name, printers, registry);
  };
}

std::unique_ptr<Automation> CreateMailEngine(HtmlPdfRenderer& renderer, Printers& printers,
                                             linux_platform::FileRegistry& registry) {
  return std::make_unique<mail::MailEngine>(
      WebDocumentPrinter(renderer, printers, registry),
      [](const std::string& path) { return MessageFile::Open(path); }, PosixLocalTime);
}

}  // namespace qm::web
