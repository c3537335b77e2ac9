// STAND-IN, to be replaced by qm::qt::DeliverPdf (adapters/qt/PrintLayer.h) once the print
// layer delivers finished PDFs itself: same signature and contract, so the change is the call.
#pragma once

#include <QByteArray>

#include <string>

#include "platform/Platform.h"

namespace qm::standin {

// Hands a finished PDF to the printer that `printers` reports as the default now: the built-in
// PDF writer printer writes it whole or not at all where its handshake (read from `registry`)
// says, a CUPS queue gets it as one PDF job titled `document_name`. Raises a Failure when the
// printout cannot be made, and leaves nothing behind then.
void DeliverPdf(const QByteArray& pdf, const std::string& document_name, Printers& printers,
                Registry& registry);

}  // namespace qm::standin
