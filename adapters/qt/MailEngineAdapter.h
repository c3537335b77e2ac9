// The mail engine as the application's "Outlook.Application": items print as memos through
// the print layer, on whatever printer is the default when PrintOut is called.
#pragma once

#include <memory>

#include "mail/MailEngine.h"
#include "platform/Platform.h"

namespace qm::qt {

// Prints a memo on the current default printer (a CUPS queue, or the built-in PDF writer with
// its handshake); raises a Failure when the printout cannot be made.
mail::DocumentPrinter MailDocumentPrinter(Printers& printers, Registry& registry);

std::unique_ptr<Automation> CreateMailEngine(Printers& printers, Registry& registry);

}  // namespace qm::qt
