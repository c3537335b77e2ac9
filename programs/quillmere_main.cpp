// Quillmere: the main window, started and loaded, then driven by the user's events.
// Usage: quillmere [FILE]...: the files (a file manager's "Open With") go into the print list.
#include <QApplication>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "adapters/qt/AppPlatform.h"
#include "adapters/qt/CloseOnSignals.h"
#include "adapters/qt/FormBinding.h"
#include "adapters/qt/FormDialog.h"
#include "adapters/qt/MainWindow.h"
#include "adapters/web/HtmlPdfRenderer.h"
#include "adapters/web/WebEngineSetup.h"
#include "adapters/web/WebMailEngine.h"
#include "app/Form1.h"
#include "app/StartupRules.h"
#include "forms/AppState.h"

namespace {

constexpr const char* kHelp =
    "Usage: quillmere [FILE]...\n"
    "Print many Outlook message files (.msg) in one go. Each FILE (a message, or a folder of\n"
    "them) is added to the print list as dropping it onto the list adds it.\n"
    "\n"
    "      --help     this text\n"
    "      --version  the program's version\n"
    "\n"
    "See quillmere(1); quillmere-batch(1) prints without a window.\n"
    "This is Quillmere " QUILLMERE_VERSION ".\n";

// The files to open: the arguments Qt left, made absolute; after "--" every argument is a file.
// An unknown option is refused rather than taken for a file.
bool FilesToOpen(int argc, char** argv, std::vector<std::string>& files) {
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (!only_files && argument == "--") {
      only_files = true;
    } else if (!only_files && argument.size() > 1 && argument[0] == '-') {
      std::cerr << "quillmere: unknown option '" << argument << "'\n"
                << "Try 'quillmere --help' for more information.\n";
      return false;
    } else {
      std::error_code error;
      const std::filesystem::path path = std::filesystem::absolute(argument, error);
      files.push_back(error ? argument : path.lexically_normal().string());
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before anything starts: neither needs a display.
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << "quillmere " QUILLMERE_VERSION "\n";
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::cout << kHelp;
      return 0;
    }
  }
  qm::web::PrepareWebEngine();
  QApplication application(argc, argv);
  QApplication::setApplicationName("Quillmere");
  QApplication::setApplicationVersion(QUILLMERE_VERSION);
  QApplication::setOrganizationName("Tarnwick");
  // The window's application id (Wayland) is the desktop entry's name, so a dock or task bar
  // finds the entry's icon and name for it; on X11 the entry names the window class
  // ("Quillmere", the application name) as its StartupWMClass.
  QGuiApplication::setDesktopFileName(QUILLMERE_APP_ID);
  std::vector<std::string> files;
  if (!FilesToOpen(argc, argv, files)) return 2;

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
    // Added once the window is up, from the event loop as a drop is, with the drop's reports.
    if (!files.empty()) {
      QTimer::singleShot(0, &window, [&window, &form, &files] {
        qm::qt::RunHandler(&window, [&form, &files] { form.OpenFiles(files); });
      });
    }
    status = QApplication::exec();
  }
  // Nothing a run made for itself outlives the program.
  platform.Files().RemovePrivateFolders();
  return status;
}
