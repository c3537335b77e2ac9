// STAND-IN for the print layer's PDF delivery (see the header): a save file renamed over its
// name, or a libcups PDF job.
#include "programs/PdfDeliveryStandIn.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cups/cups.h>

#include "adapters/qt/PrintLayer.h"
#include "platform/PdfWriterPrinter.h"

namespace qm::standin {

namespace {

constexpr long kFileAccessError = 75;
constexpr long kPrinterError = 482;

// Saves the PDF through a save file that is renamed over the name from PdfWriterOutputPath only on
// commit, so the name keeps its old content until every byte is in. The folders on the way are
// made first.
void WritePdf(const QByteArray& pdf, const std::string& document_name, Registry& registry) {
  const std::string target = qt::PdfWriterOutputPath(document_name, registry);
  const QString path = QString::fromUtf8(target.data(), static_cast<qsizetype>(target.size()));
  QDir().mkpath(QFileInfo(path).absolutePath());
  // Unbuffered, so a short write (a full disk, a size limit) is seen here: written through a
  // buffer, the save file would be committed cut short.
  QSaveFile file(path);
  // Throwing leaves the save file uncommitted, and its destructor drops the temporary copy, so a
  // failed write leaves nothing at the target.
  const auto fail = [&](const std::string& why) {
    throw Failure(kFileAccessError, "Cannot write \"" + target + "\": " + why);
  };
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    fail(file.errorString().toStdString());
  const qint64 written = file.write(pdf);
  // A short write is reported with its counts: 600 of 1000 bytes gives "only 600 of 1000 bytes
  // could be written"; a negative count reports the file's own error text instead.
  if (written != pdf.size()) {
    fail(written < 0 ? file.errorString().toStdString()
                     : "only " + std::to_string(written) + " of " + std::to_string(pdf.size()) +
                           " bytes could be written (the disk is full, or a size limit reached)");
  }
  if (!file.commit()) fail(file.errorString().toStdString());
}

// Sends the PDF to `queue` as one job: create the job, start one document, write all bytes,
// finish. Each step needs the one before it.
void SubmitPdf(const QByteArray& pdf, const std::string& document_name, const std::string& queue) {
  const int job =
      cupsCreateJob(CUPS_HTTP_DEFAULT, queue.c_str(), document_name.c_str(), 0, nullptr);
  if (job == 0) {
    throw Failure(kPrinterError,
                  "Printer error: " + queue + " is not available (" + cupsLastErrorString() + ")");
  }
  // Short-circuits at the first step that fails. The final 1 marks this document as the job's
  // last.
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.c_str(), job, document_name.c_str(),
                        CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE ||
      cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), static_cast<size_t>(pdf.size())) !=
          HTTP_STATUS_CONTINUE ||
      cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str()) != IPP_STATUS_OK) {
    // Read before the cancel, which makes a request of its own and could replace the last error
    // text.
    const std::string why = cupsLastErrorString();
    cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 0);
    throw Failure(kPrinterError,
                  "Printer error: the printout to " + queue + " failed (" + why + ")");
  }
}

}  // namespace

void DeliverPdf(const QByteArray& pdf, const std::string& document_name, Printers& printers,
                Registry& registry) {
  const std::string printer = printers.DefaultPrinterName();
  // Only the PDF writer's exact name goes to a file; any other default name is taken as a CUPS
  // queue.
  if (printer == kPdfWriterPrinterName) {
    WritePdf(pdf, document_name, registry);
  } else {
    SubmitPdf(pdf, document_name, printer);
  }
}

}  // namespace qm::standin
