// The printers on Linux: the CUPS destinations of the user, then the built-in PDF writer
// printer, which is always installed. The default printer is ours (kept in the registry
// store), else the user's CUPS default, else the built-in printer.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "adapters/linux/CupsWorker.h"
#include "adapters/linux/FileRegistry.h"
#include "adapters/linux/RunJournal.h"
#include "platform/Platform.h"

namespace qm::linux_platform {

class CupsPrinters : public Printers {
 public:
  // Where the chosen default printer is kept in the registry store.
  static constexpr const char* kDefaultKey = "Software\\Tarnwick\\Quillmere";
  static constexpr const char* kDefaultValue = "DefaultPrinter";

  // `deadline` bounds every conversation with the CUPS server, so a server that hangs cannot
  // freeze the window; after one timeout CUPS is left alone for a while. With a `journal`,
  // a saved default printer is written down until it is restored.
  explicit CupsPrinters(FileRegistry& registry,
                        std::chrono::milliseconds deadline = std::chrono::milliseconds(2000),
                        RunJournal* journal = nullptr);
  // Changes of the CUPS default still waiting are made before it returns.
  ~CupsPrinters() override;
  CupsPrinters(const CupsPrinters&) = delete;
  CupsPrinters& operator=(const CupsPrinters&) = delete;

  std::vector<std::string> InstalledPrinters() override;
  // A stored default counts while its queue is listed, and also while the server does not
  // answer: a printout then fails on it rather than going to a printer nobody chose.
  std::string DefaultPrinterName() override;
  // Our stored default first, then (for a queue) the user's CUPS default, so that other
  // programs follow too. A queue the server does not answer for is stored all the same, and
  // the failure raised.
  void SetDefaultPrinter(const std::string& name) override;
  // Our stored default or none, and the user's own CUPS default (not the server's) or none.
  std::string SaveDefault() override;
  void RestoreDefault(const std::string& saved) override;

  struct Destinations {
    std::vector<std::string> names;  // in CUPS's order
    std::string cups_default;        // empty when there is none
    bool answered = false;           // false when no server answered in time
  };
  // The CUPS destinations; empty when no server answers in time.
  Destinations QueryCups();

  // The CUPS default the user chose (the "Default" line of their lpoptions file), which the
  // server's default does not count as; nothing when there is none.
  static std::optional<std::string> UserCupsDefault();

 private:
  // Makes `name` the user's CUPS default, or leaves the user with none; raises a Failure.
  void WriteCupsDefault(const std::optional<std::string>& name);

  FileRegistry& registry_;
  std::chrono::milliseconds deadline_;
  std::chrono::steady_clock::time_point quiet_until_{};
  RunJournal* journal_;
  CupsWorker worker_;  // last: joined first, while everything it uses still exists
};

}  // namespace qm::linux_platform
