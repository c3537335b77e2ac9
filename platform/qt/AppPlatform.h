// Every real platform adapter of the application, composed in one place and handed out as the
// Platform bundle. Adapters that later work brings replace their placeholders here.
#pragma once

#include <memory>

#include "platform/Platform.h"
#include "platform/linux/CupsPrinters.h"
#include "platform/linux/FileRegistry.h"
#include "platform/linux/FileSettings.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/XdgShell.h"
#include "platform/qt/QtSkinEngine.h"
#include "platform/qt/QtUserInterface.h"

namespace qm::qt {

class AppPlatform {
 public:
  // Needs the QApplication to exist.
  AppPlatform();
  ~AppPlatform();
  AppPlatform(const AppPlatform&) = delete;
  AppPlatform& operator=(const AppPlatform&) = delete;

  Platform Bundle();
  QtUserInterface& Ui() { return ui_; }
  linux_platform::LinuxFileSystem& Files() { return files_; }

 private:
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
