// The mail engine as the application's "Outlook.Application": each item's memo page is laid
// out and printed to PDF by the renderer, then handed to the default printer.
#pragma once

#include <QByteArray>
#include <QPageLayout>

#include <memory>
#include <string>

#include "adapters/linux/FileRegistry.h"
#include "adapters/web/HtmlPdfRenderer.h"
#include "mail/MailEngine.h"
#include "platform/Platform.h"

namespace qm::web {

// "Quillmere VERSION": the program named in every PDF it makes.
std::string CreatorName();

// The rendered `pdf` of a mail document with the document's metadata (title, author, kind of
// item, date, and the program) in its information dictionary and XMP packet. Raises a Failure
// when the PDF cannot be read back.
QByteArray WithMetadata(const QByteArray& pdf, const mail::DocumentMetadata& metadata);

// Prints a memo page on the current default printer (a CUPS queue, or the built-in PDF writer
// with its handshake); raises a Failure when the printout cannot be made.
mail::DocumentPrinter WebDocumentPrinter(HtmlPdfRenderer& renderer, Printers& printers,
                                         linux_platform::FileRegistry& registry);

std::unique_ptr<Automation> CreateMailEngine(HtmlPdfRenderer& renderer, Printers& printers,
                                             linux_platform::FileRegistry& registry);

}  // namespace qm::web
