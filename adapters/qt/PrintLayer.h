// The one way our programs print: a rich-text document laid out with Qt and printed on the
// current default printer, a CUPS queue or the built-in PDF writer printer.
#pragma once

#include <QByteArray>
#include <QPageLayout>

#include <string>

#include "adapters/linux/FileRegistry.h"
#include "converter/RichText.h"
#include "platform/Platform.h"

namespace qm::qt {

// Prints `document` on the printer that `printers` reports as the default now. `document_name`
// is the job's title (a CUPS queue names its output after it; the PDF writer printer uses it
// for ~/PDF/<name>.pdf when no handshake is armed). On the built-in PDF writer printer the
// handshake values are read from `registry` at this moment. Never asks anything; raises a
// Failure when the printout cannot be made.
void PrintRichText(const rtf::Document& document, const std::string& document_name,
                   Printers& printers, linux_platform::FileRegistry& registry);

// Hands a finished PDF to the printer that `printers` reports as the default now: the built-in
// PDF writer printer writes it where its handshake (read from `registry` at this moment) says,
// a CUPS queue gets it as a PDF job titled `document_name`. Raises a Failure when the printout
// cannot be made.
void DeliverPdf(const QByteArray& pdf, const std::string& document_name, Printers& printers,
                linux_platform::FileRegistry& registry);

// DeliverPdf's two ways, for a caller that knows where the PDF goes. The PDF written whole at
// `path` or not at all (a full disk fails it; nothing is left behind), and the PDF as one job
// titled `document_name` on the CUPS queue `queue`. Both raise a Failure saying why not.
void WritePdfFile(const QByteArray& pdf, const std::string& path);
void SubmitPdfJob(const QByteArray& pdf, const std::string& document_name,
                  const std::string& queue);

// `document` laid out on pages of `layout` as a finished PDF titled `title`; `pages` gets how
// many pages it has. Each call lays out on its own, so several threads may call it at once.
QByteArray LayOutPdf(const rtf::Document& document, const std::string& title,
                     const QPageLayout& layout, int& pages);

// The pages of the built-in PDF writer printer: A4 (Letter where the locale measures in
// inches) with 20 mm margins.
QPageLayout PdfWriterPageLayout();

// Where the built-in PDF writer printer writes a printout titled `document_name` now: the
// armed "OutputFile", or ~/PDF/<document_name>.pdf.
std::string PdfWriterOutputPath(const std::string& document_name,
                                linux_platform::FileRegistry& registry);

}  // namespace qm::qt
