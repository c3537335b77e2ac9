// Reading and setting the system default printer, around which a print run works because the
// programs that print (the mail engine, the word processor) print on the default printer.
#pragma once

#include <string>

#include "platform/Platform.h"

namespace qm {

// The current default printer's name. Never raises: on failure it shows its own message
// (captioned `app_title`) and returns the empty text.
std::string GetDefaultPrinter(Printers& printers, UserInterface& ui, const std::string& app_title);

// The text of that message for a failure's number and description.
std::string DefaultPrinterFailureText(long number, const std::string& description);

// Makes the named printer the default for every program; a refusal goes to the caller.
void SetDefaultPrinter(Printers& printers, const std::string& name);

}  // namespace qm
