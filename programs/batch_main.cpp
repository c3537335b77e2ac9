// quillmere-batch: prints message files and folders of them from the command line, without a
// display. Ctrl-C stops it between printouts; a second Ctrl-C stops it at once.
#include <QApplication>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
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

// The processes this one started and theirs: the engine's helpers (zygotes, renderers, the
// GPU process). Each with its start time, so that a number used again is not taken for it.
struct Helper {
  pid_t pid;
  std::string start;
};

std::string StartTime(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // After the command's name in parentheses: the state, then fields up to the 22nd, the start.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return {};
  std::string field;
  std::size_t at = close + 2;
  for (int i = 3; i <= 22 && at < text.size(); ++i) {
    const std::size_t end = text.find(' ', at);
    field = text.substr(at, end - at);
    if (i == 3 && field == "Z") return {};  // ended, only not yet reaped
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return field;
}

void AddDescendants(pid_t pid, std::vector<Helper>& helpers) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* folder = opendir(tasks.c_str());
  if (folder == nullptr) return;
  while (const dirent* task = readdir(folder)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream children(tasks + "/" + task->d_name + "/children");
    long child = 0;
    while (children >> child) {
      const auto child_pid = static_cast<pid_t>(child);
      helpers.push_back({child_pid, StartTime(child_pid)});
      AddDescendants(child_pid, helpers);
    }
  }
  closedir(folder);
}

std::vector<Helper> Helpers() {
  std::vector<Helper> helpers;
  AddDescendants(getpid(), helpers);
  return helpers;
}

// Ends the helpers and waits until they have: the engine's zygotes would otherwise wait for
// this process to end before they do. Those that have not ended after `limit` are killed.
void EndHelpers(const std::vector<Helper>& helpers, std::chrono::milliseconds limit) {
  const auto running = [&helpers] {
    std::vector<pid_t> left;
    for (const Helper& helper : helpers) {
      if (!helper.start.empty() && StartTime(helper.pid) == helper.start)
        left.push_back(helper.pid);
    }
    return left;
  };
  for (const pid_t pid : running())
    kill(pid, SIGTERM);
  const auto give_up = std::chrono::steady_clock::now() + limit;
  bool killed = false;
  for (std::vector<pid_t> left = running(); !left.empty(); left = running()) {
    if (!killed && std::chrono::steady_clock::now() >= give_up) {
      for (const pid_t pid : left)
        kill(pid, SIGKILL);
      killed = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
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
  int status = 0;
  std::vector<Helper> helpers;
  {
    QApplication application(qt_argc, argv);
    QApplication::setApplicationName("quillmere-batch");
    {
      // The mail route's pages are rendered here; the engine starts with the first page.
      qm::web::HtmlPdfRenderer renderer;
      qm::batch_binding::LinuxBatchHost host(renderer);
      status = qm::batch::RunBatchProgram(arguments, host);
      if (qm::batch_binding::g_interrupted.load()) {
        // Printouts still being laid out are dropped with the process: they have written
        // nothing. The engine's processes are ended with it.
        std::fflush(stdout);
        std::fflush(stderr);
        EndHelpers(Helpers(), std::chrono::seconds(2));
        std::_Exit(status);
      }
    }
    helpers = Helpers();
  }
  // The engine has shut down with the application: what is left of its processes has no work.
  EndHelpers(helpers, std::chrono::seconds(2));
  return status;
}
