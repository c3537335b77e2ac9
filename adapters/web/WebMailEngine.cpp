// The mail engine bound to the renderer and the print layer: pages are rendered in this
// process, and the PDF goes where the default printer says.
#include "adapters/web/WebMailEngine.h"

#include "adapters/files/MessageFiles.h"
#include "adapters/files/PosixLocalTime.h"
#include "adapters/mime/MimeContent.h"
#include "adapters/pdf/PdfAssembly.h"
#include "adapters/qt/PrintLayer.h"

namespace qm::web {

// Goes into the creator field of every finished PDF. The version is pasted onto a fixed program
// name.
std::string CreatorName() {
  return std::string("Quillmere ") + QUILLMERE_VERSION;
}

QByteArray WithMetadata(const QByteArray& pdf, const mail::DocumentMetadata& metadata) {
  // Four fields come from the document's metadata; only the creator is added here.
  const pdf::DocumentInfo info{metadata.title, metadata.author, metadata.kind, CreatorName(),
                               metadata.created};
  try {
    // The string_view reads the rendered bytes in place. Its length comes from the QByteArray
    // size, cast from the signed qsizetype.
    const std::string finished =
        pdf::Finish(std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())), info);
    return QByteArray(finished.data(), static_cast<qsizetype>(finished.size()));
  } catch (const pdf::PdfError& error) {
    throw Failure(err::kAutomationError,
                  std::string("The printout's PDF cannot be completed: ") + error.what());
  }
}

mail::DocumentPrinter WebDocumentPrinter(HtmlPdfRenderer& renderer, Printers& printers,
                                         linux_platform::FileRegistry& registry) {
  // The printer holds references only, so the renderer, printers and registry must outlive it.
  return [&renderer, &printers, &registry](const mail::MailDocument& document) {
    // The page layout is looked up from the default printer each time a document prints, so it
    // follows whatever printer is default at that moment.
    const QByteArray pdf = renderer.Render(document.Pages(), document.parts,
                                           qt::PageLayoutFor(printers.DefaultPrinterName()));
    qt::DeliverPdf(WithMetadata(pdf, document.metadata), document.name, printers, registry);
  };
}

std::unique_ptr<Automation> CreateMailEngine(HtmlPdfRenderer& renderer, Printers& printers,
                                             linux_platform::FileRegistry& registry) {
  // The engine gets four collaborators: the document printer, a message-file opener, the
  // local-time source and the MIME reader.
  return std::make_unique<mail::MailEngine>(
      WebDocumentPrinter(renderer, printers, registry),
      [](const std::string& path) { return MessageFile::Open(path); }, PosixLocalTime,
      mime::ReadMimeContent);
}

}  // namespace qm::web
