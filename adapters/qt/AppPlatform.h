// Every real platform adapter of the application, composed in one place and handed out as the
// Platform bundle. Adapters that later work brings replace their placeholders here.
#pragma once

#include <functional>
#include <memory>

#include "adapters/linux/CupsPrinters.h"
#include "adapters/linux/FileRegistry.h"
#include "adapters/linux/FileSettings.h"
#include "adapters/linux/LinuxClock.h"
#include "adapters/linux/LinuxFileSystem.h"
#include "adapters/linux/RunJournal.h"
#include "adapters/linux/XdgShell.h"
#include "adapters/qt/QtSkinEngine.h"
#include "adapters/qt/QtUserInterface.h"
#include "platform/Platform.h"

namespace qm::qt {

// Makes the application's "Outlook.Application" over its printers and registry.
using AutomationFactory =
    std::function<std::unique_ptr<Automation>(Printers&, linux_platform::FileRegistry&)>;

class AppPlatform {
 public:
  // Needs the QApplication to exist.
  explicit AppPlatform(const AutomationFactory& make_automation);
  ~AppPlatform();
  AppPlatform(const AppPlatform&) = delete;
  AppPlatform& operator=(const AppPlatform&) = delete;

  Platform Bundle();
  linux_platform::LinuxFileSystem& Files() { return files_; }
  // Puts back what print runs of killed processes left changed; the text to tell the user
  // once, empty when there was nothing.
  std::string RepairAbandonedRuns();

 private:
  linux_platform::RunJournal journal_;  // first: the adapters below write to it until they go
  linux_platform::LinuxFileSystem files_;
  QtUserInterface ui_;
  linux_platform::LinuxClock clock_;
  linux_platform::FileSettings settings_;
  linux_platform::FileRegistry registry_;
  linux_platform::CupsPrinters printers_;
  std::unique_ptr<Processes> processes_;
  linux_platform::XdgShell shell_;
  std::unique_ptr<Automation> automation_;
  QtSkinEngine skin_;
};

}  // namespace qm::qt
