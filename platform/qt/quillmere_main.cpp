// Quillmere: the main window, started and loaded, then driven by the user's events.
#include <QApplication>

#include <unistd.h>

#include <cstdio>

#include "app/AppState.h"
#include "app/Form1.h"
#include "platform/qt/AppPlatform.h"
#include "platform/qt/MainWindow.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("Quillmere");
  QApplication::setOrganizationName("Tarnwick");

  qm::qt::AppPlatform platform;
  qm::AppState state;
  qm::Form1 form(platform.Bundle(), state);
  qm::qt::MainWindow window(form, [&platform] {
    // Closing the main window ends the process at once. From the main loop that is a normal
    // quit; from inside a handler that is waiting (a print run), nothing of it may go on.
    if (platform.Ui().EventDepth() == 0) {
      QApplication::quit();
    } else {
      // A run's private folder (the converter, RTF files) must not stay behind.
      platform.Files().RemovePrivateFolders();
      std::fflush(nullptr);
      _exit(0);
    }
  });
  form.Form_Load();
  window.show();
  return QApplication::exec();
}
