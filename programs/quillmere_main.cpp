// Quillmere: the main window, started and loaded, then driven by the user's events.
#include <QApplication>

#include "adapters/qt/AppPlatform.h"
#include "adapters/qt/FormDialog.h"
#include "adapters/qt/MainWindow.h"
#include "adapters/web/HtmlPdfRenderer.h"
#include "adapters/web/WebEngineSetup.h"
#include "adapters/web/WebMailEngine.h"
#include "app/Form1.h"
#include "forms/AppState.h"

int main(int argc, char** argv) {
  qm::web::PrepareWebEngine();
  QApplication application(argc, argv);
  QApplication::setApplicationName("Quillmere");
  QApplication::setOrganizationName("Tarnwick");

  // The mail engine's pages are rendered here; the engine starts with the first printout and
  // goes before the application object.
  qm::web::HtmlPdfRenderer renderer;
  qm::qt::AppPlatform platform(
      [&renderer](qm::Printers& printers, qm::linux_platform::FileRegistry& registry) {
        return qm::web::CreateMailEngine(renderer, printers, registry);
      });
  qm::AppState state;
  qm::qt::QtWindowPresenter presenter;
  qm::Form1 form(platform.Bundle(), state, presenter);
  // Closing the main window ends the program. A run going on stops at its next wait and puts
  // things back first; the main loop ends once it has returned.
  qm::qt::MainWindow window(form, [] { QApplication::quit(); });
  form.Form_Load();
  window.show();
  const int status = QApplication::exec();
  // Nothing a run made for itself outlives the program.
  platform.Files().RemovePrivateFolders();
  return status;
}
