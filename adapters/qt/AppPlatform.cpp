// Composition of the application's platform adapters; the program brings the mail engine that
// answers "Outlook.Application".
#include "adapters/qt/AppPlatform.h"

#include <cstdlib>

#include "adapters/files/MessageFiles.h"
#include "adapters/linux/IniStore.h"
#include "adapters/linux/LinuxProcesses.h"
#include "engine/ConverterRoute.h"

namespace qm::qt {

AppPlatform::AppPlatform(const AutomationFactory& make_automation)
    : journal_(linux_platform::RunJournal::DefaultFolder()),
      files_(linux_platform::LinuxFileSystem::ExecutableFolder()),
      settings_(linux_platform::ConfigHome()),
      registry_(linux_platform::FileRegistry::DefaultPath(), files_.ApplicationFolder()),
      printers_(registry_, std::chrono::milliseconds(2000), &journal_),
      processes_(std::make_unique<linux_platform::LinuxProcesses>()),
      automation_(make_automation(printers_, registry_)) {
  files_.SetJournal(&journal_);
}

std::string AppPlatform::RepairAbandonedRuns() {
  // A run's folder holds the converter, the RTF files it writes and, while one is written,
  // the converter's temporary file (its name up to the random part).
  std::string_view converter_temp = OutputFile::kDefaultTempName;
  converter_temp.remove_suffix(converter_temp.size() - converter_temp.find('X'));
  const linux_platform::RunFolderShape run_folders{linux_platform::LinuxFileSystem::TempFolder(),
                                                   kRunFolderPrefix,
                                                   {kConverterFileName},
                                                   {".rtf"},
                                                   {std::string(converter_temp)}};
  return linux_platform::RepairAbandonedRuns(journal_, printers_, files_, run_folders);
}

AppPlatform::~AppPlatform() = default;

Platform AppPlatform::Bundle() {
  return Platform{ui_,         clock_, settings_,    registry_, printers_,
                  *processes_, shell_, *automation_, files_,    skin_};
}

}  // namespace qm::qt
