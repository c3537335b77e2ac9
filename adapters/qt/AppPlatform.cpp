// Composition of the application's platform adapters; the program brings the mail engine that
// answers "Outlook.Application".
#include "adapters/qt/AppPlatform.h"

#include <cstdlib>

#include "adapters/linux/IniStore.h"
#include "adapters/linux/LinuxProcesses.h"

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
  return linux_platform::RepairAbandonedRuns(journal_, printers_, files_);
}

AppPlatform::~AppPlatform() = default;

Platform AppPlatform::Bundle() {
  return Platform{ui_,         clock_, settings_,    registry_, printers_,
                  *processes_, shell_, *automation_, files_,    skin_};
}

}  // namespace qm::qt
