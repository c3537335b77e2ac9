// The one way our programs print: finished PDFs delivered to the current default printer, a
// CUPS queue or the built-in PDF writer printer; rich text is laid out with Qt into such a PDF.
#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QSizeF>

#include <chrono>
#include <string>
#include <string_view>

#include "adapters/linux/FileRegistry.h"
#include "converter/RichText.h"
#include "platform/Platform.h"

namespace qm::qt {

// Delivers a finished PDF to the printer that `printers` reports as the default now.
// `document_name` is the job's title (a CUPS queue names its output after it; the PDF writer
// printer uses it for ~/PDF/<name>.pdf when no handshake is armed). The built-in PDF writer
// printer reads the handshake from `registry` at this moment and writes the PDF there whole or
// not at all: a link at that name is replaced, never followed. A CUPS queue gets the bytes as
// one PDF job. Never asks anything; raises a Failure when the printout cannot be made, and
// leaves nothing behind then.
void DeliverPdf(const QByteArray& pdf, const std::string& document_name, Printers& printers,
                linux_platform::FileRegistry& registry);

// The pages a printout on `printer` is laid out on: the local paper size (A4, Letter where
// that is used) with 20 mm margins for the PDF writer printer, the queue's own paper and
// margins for a CUPS queue. Raises a Failure for a queue that cannot be selected.
QPageLayout PageLayoutFor(const std::string& printer);

// The size of `layout`'s paper in points, as it stands (turned for landscape): worked out from
// the size the paper is defined in (A4 in millimetres, Letter in inches), not Qt's whole points.
QSizeF PaperPoints(const QPageLayout& layout);
// `pdf` with every page exactly the size of `layout`'s paper (PaperPoints), its content kept in
// place under the top left corner (pdf::OnPaper). Raises a Failure when the PDF cannot be read.
QByteArray OnPaper(const QByteArray& pdf, const QPageLayout& layout);

// What DeliverPdf does on the built-in PDF writer printer, at a path the caller names: the PDF
// written whole or not at all, a link at that name replaced, never followed. The temporary file
// beside it is a hidden one named kPdfTempPrefix + OwnedTempName's owner part.
// The first PDF a process writes into a folder removes RemoveAbandonedPdfs's files first.
void WritePdfFile(const QByteArray& pdf, const std::string& path);
inline constexpr std::string_view kPdfTempPrefix = ".quillmere-pdf-";
// A temporary PDF of another host's run is taken for abandoned after this long: writing one
// takes seconds, and the clocks of a network's machines may differ by minutes.
inline constexpr std::chrono::hours kAbandonedAfter{1};
// Removes the temporary PDFs that killed runs left in `folder`: those of a process of this host
// that has ended, and any not changed for kAbandonedAfter.
void RemoveAbandonedPdfs(const std::string& folder);

// `document` as a finished PDF titled `title` on pages of `layout`; `pages`, when given, gets
// how many there are. Each call lays out on its own, so several threads may call it at once.
QByteArray RenderPdf(const rtf::Document& document, const std::string& title,
                     const QPageLayout& layout, int* pages = nullptr);

// Lays `document` out on the pages of the current default printer and delivers it there as
// DeliverPdf does.
void PrintRichText(const rtf::Document& document, const std::string& document_name,
                   Printers& printers, linux_platform::FileRegistry& registry);

// Where the built-in PDF writer printer writes a printout titled `document_name` now: the
// armed "OutputFile", or ~/PDF/<document_name>.pdf. Bytes as they are: names need not be
// UTF-8.
std::string PdfWriterOutputPath(const std::string& document_name,
                                linux_platform::FileRegistry& registry);

}  // namespace qm::qt
