// The mail engine as the application's "Outlook.Application": items print as memos through
// the print layer, on whatever printer is the default when PrintOut is called.
#pragma once

#include <memory>

#include "adapters/linux/FileRegistry.h"
#include "mail/MailEngine.h"
#include "platform/Platform.h"

namespace qm::qt {

// The mail engine whose items print as memos on the current default printer (a CUPS queue, or
// the built-in PDF writer with its handshake); PrintOut raises a Failure when the printout
// cannot be made.
std::unique_ptr<Automation> CreateMailEngine(Printers& printers,
                                             linux_platform::FileRegistry& registry);

}  // namespace qm::qt
