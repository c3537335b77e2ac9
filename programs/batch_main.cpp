// quillmere-batch: prints message files and folders of them from the command line, without a
// display. Ctrl-C stops it between printouts; a second Ctrl-C stops it at once.
#include <QApplication>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "adapters/batch/BatchBinding.h"
#include "adapters/web/HtmlPdfRenderer.h"
#include "adapters/web/WebEngineSetup.h"

namespace {

void OnInterrupt(int signal_number) {
  // The first request lets the run stop between printouts, with the report written; a second
  // one ends the program at once, or right after the PDF being written is renamed into place.
  using namespace qm::batch_binding;
  if (!g_interrupted.exchange(true)) return;
  g_stop_now = true;
  if (!g_delivering) _exit(128 + signal_number);
}

// Qt's notes and warnings (a missing runtime folder, a font it stands in for) would mix with
// the failure lines that scripts read; only its critical messages are shown.
void QtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg)
    std::fprintf(stderr, "quillmere-batch: %s\n", message.toLocal8Bit().constData());
}

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  // A hang-up (the terminal went away) stops the run as Ctrl-C does. Either one that the caller
  // chose to ignore (nohup, a background job of a script) stays ignored.
  for (const int signal_number : {SIGINT, SIGHUP}) {
    struct sigaction inherited {};
    if (sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
      continue;
    sigaction(signal_number, &action, nullptr);
  }
  // Output into a closed pipe (`| head`) ends a write, not the program; a file that grows past
  // the size limit fails that one PDF, not the run.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
  // No window is ever shown: no display is needed, only fonts.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  CatchInterrupts();
  qInstallMessageHandler(QtMessages);
  // The arguments are ours alone: Qt is not shown them, so a path such as "-style" stays a path.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  int qt_argc = 1;
  qm::web::PrepareWebEngine();
  QApplication application(qt_argc, argv);
  QApplication::setApplicationName("quillmere-batch");

  int status = 0;
  {
    // The mail route's pages are rendered here; the engine starts with the first page.
    qm::web::HtmlPdfRenderer renderer;
    qm::batch_binding::LinuxBatchHost host(renderer);
    status = qm::batch::RunBatchProgram(arguments, host);
    if (qm::batch_binding::g_interrupted.load()) {
      // Printouts still being laid out are dropped with the process: they have written nothing.
      std::fflush(stdout);
      std::fflush(stderr);
      std::_Exit(status);
    }
  }
  return status;
}
