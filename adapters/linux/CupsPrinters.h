// The printers on Linux: the CUPS destinations of the user, then the built-in PDF writer
// printer, which is always installed. The default printer is ours (kept in the registry
// store), else the user's CUPS default, else the built-in printer.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "adapters/linux/FileRegistry.h"
#include "platform/Platform.h"

namespace qm::linux_platform {

class CupsPrinters : public Printers {
 public:
  // Where the chosen default printer is kept in the registry store.
  static constexpr const char* kDefaultKey = "Software\\Tarnwick\\Quillmere";
  static constexpr const char* kDefaultValue = "DefaultPrinter";

  // `deadline` bounds every conversation with the CUPS server, so a server that hangs cannot
  // freeze the window; after one timeout CUPS is left alone for a while.
  explicit CupsPrinters(FileRegistry& registry,
                        std::chrono::milliseconds deadline = std::chrono::milliseconds(2000));

  std::vector<std::string> InstalledPrinters() override;
  std::string DefaultPrinterName() override;
  void SetDefaultPrinter(const std::string& name) override;

  struct Destinations {
    std::vector<std::string> names;  // in CUPS's order
    std::string cups_default;        // empty when there is none
  };
  // The CUPS destinations; empty when no server answers in time.
  Destinations QueryCups();

 private:
  FileRegistry& registry_;
  std::chrono::milliseconds deadline_;
  std::chrono::steady_clock::time_point quiet_until_{};
};

}  // namespace qm::linux_platform
