// Quillmere: the main window, started and loaded, then driven by the user's events.
#include <QApplication>

#include <string>

#include "adapters/qt/AppPlatform.h"
#include "adapters/qt/CloseOnSignals.h"
#include "adapters/qt/FormDialog.h"
#include "adapters/qt/MainWindow.h"
#include "adapters/web/HtmlPdfRenderer.h"
#include "adapters/web/WebEngineSetup.h"
#include "adapters/web/WebMailEngine.h"
#include "app/Form1.h"
#include "app/StartupRules.h"
#include "forms/AppState.h"

int main(int argc, char** argv) {
  qm::web::PrepareWebEngine();
  QApplication application(argc, argv);
  QApplication::setApplicationName("Quillmere");
  QApplication::setOrganizationName("Tarnwick");

  // SIGTERM and SIGINT close every window as a user would: the main window's close stops a
  // run going on at its next wait, after it has put things back, and a box that is open
  // goes. One that comes before the main loop runs ends the start-up instead.
  bool ending = false;
  qm::qt::CloseOnSignals on_signals([&ending] {
    ending = true;
    QApplication::closeAllWindows();
    QApplication::quit();
  });

  // The mail engine's pages are rendered here; the engine starts with the first printout and
  // goes before the application object.
  qm::web::HtmlPdfRenderer renderer;
  qm::qt::AppPlatform platform(
      [&renderer](qm::Printers& printers, qm::linux_platform::FileRegistry& registry) {
        return qm::web::CreateMailEngine(renderer, printers, registry);
      });
  // A run of a process that was killed left the default printer switched and its files: put
  // back before anything else looks at them.
  if (const std::string repaired = platform.RepairAbandonedRuns(); !repaired.empty()) {
    platform.Bundle().ui.MessageBox(repaired, qm::kMainCaption, qm::mb::kOkOnly);
  }
  qm::AppState state;
  qm::qt::QtWindowPresenter presenter;
  qm::Form1 form(platform.Bundle(), state, presenter);
  // Closing the main window ends the program. A run going on stops at its next wait and puts
  // things back first; the main loop ends once it has returned.
  qm::qt::MainWindow window(form, [] { QApplication::quit(); });
  int status = 0;
  if (!ending) form.Form_Load();
  if (!ending) {
    window.show();
    status = QApplication::exec();
  }
  // Nothing a run made for itself outlives the program.
  platform.Files().RemovePrivateFolders();
  return status;
}
