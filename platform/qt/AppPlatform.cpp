// Composition of the application's platform adapters, with placeholders for the services that
// are not built yet (program launch, the mail engine).
#include "platform/qt/AppPlatform.h"

#include <cstdlib>

#include "platform/linux/IniStore.h"

namespace qm::qt {

namespace {

// Until program launch lands: nothing can be started.
class UnavailableProcesses : public Processes {
 public:
  long Start(const std::string& command_line, int) override {
    throw Failure(err::kFileNotFound, "File not found: " + command_line);
  }
  std::optional<long> ExitCode(long) override { return std::nullopt; }
  void Close(long) override {}
  std::vector<std::uint8_t> LoadResource(const std::string&, int id) override {
    throw Failure(326, "Resource with identifier '" + std::to_string(id) + "' not found");
  }
  std::optional<std::string> Environment(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }
};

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
      processes_(std::make_unique<UnavailableProcesses>()),
      automation_(std::make_unique<UnavailableAutomation>()) {}

AppPlatform::~AppPlatform() = default;

Platform AppPlatform::Bundle() {
  return Platform{ui_, clock_, settings_, registry_, printers_, *processes_, shell_, *automation_,
                  files_, skin_};
}

}  // namespace qm::qt
