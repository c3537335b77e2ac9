// The default-printer query with its own failure message, and the switch.
#include "engine/DefaultPrinter.h"

#include "forms/ErrorReport.h"

namespace qm {

std::string DefaultPrinterFailureText(long number, const std::string& description) {
  return "Error No: " + std::to_string(number) + "\r\n" + description + "\r\n" + "Has occured in " +
         "modPrinters.GetDefaultPrinter" + "\r\n" + "Please contact Technical Support";
}

std::string GetDefaultPrinter(Printers& printers, UserInterface& ui, const std::string& app_title) {
  try {
    return printers.DefaultPrinterName();
  } catch (...) {
    long number = 0;
    try {
      throw;
    } catch (const Failure& failure) {
      number = failure.Number();
    } catch (...) {
    }
    std::string text = DefaultPrinterFailureText(number, DescribeCurrentException());
    try {
      ui.MessageBox(text, app_title, mb::kOkOnly);
    } catch (...) {
      // The query promises never to raise; a box that cannot be shown is dropped.
    }
    return {};
  }
}

void SetDefaultPrinter(Printers& printers, const std::string& name) {
  printers.SetDefaultPrinter(name);
}

}  // namespace qm
