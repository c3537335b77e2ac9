// Composition of the application's platform adapters, with a placeholder for the service that
// is not built yet (the mail engine).
#include "platform/qt/AppPlatform.h"

#include <cstdlib>

#include "platform/linux/IniStore.h"
#include "platform/linux/LinuxProcesses.h"

namespace qm::qt {

namespace {

// Until the mail engine lands: "Outlook.Application" cannot be created.
class UnavailableAutomation : public Automation {
 public:
  std::shared_ptr<MailApplication> CreateOutlookApplication() override {
    throw Failure(err::kCannotCreateObject, "ActiveX component can't create object");
  }
};

}  // namespace

AppPlatform::AppPlatform()
    : files_(linux_platform::LinuxFileSystem::ExecutableFolder()),
      settings_(linux_platform::ConfigHome()),
      registry_(linux_platform::FileRegistry::DefaultPath(), files_.ApplicationFolder()),
      printers_(registry_),
      processes_(std::make_unique<linux_platform::LinuxProcesses>()),
      automation_(std::make_unique<UnavailableAutomation>()) {}

AppPlatform::~AppPlatform() = default;

Platform AppPlatform::Bundle() {
  return Platform{ui_, clock_, settings_, registry_, printers_, *processes_, shell_, *automation_,
                  files_, skin_};
}

}  // namespace qm::qt
