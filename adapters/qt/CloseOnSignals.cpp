// The signals reach the event loop through a pipe: the handler only writes one byte to it,
// which is all a signal handler may safely do.
#include "adapters/qt/CloseOnSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

namespace qm::qt {

namespace {

int g_pipe[2] = {-1, -1};
struct sigaction g_former_term {};
struct sigaction g_former_int {};

void OnSignal(int /*number*/) {
  const int saved_errno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t wrote = ::write(g_pipe[1], &byte, 1);
  errno = saved_errno;
}

}  // namespace

CloseOnSignals::CloseOnSignals(std::function<void()> close) : close_(std::move(close)) {
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    char bytes[16];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    if (close_) close_();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, &g_former_term);
  ::sigaction(SIGINT, &action, &g_former_int);
}

CloseOnSignals::~CloseOnSignals() {
  if (!notifier_) return;
  ::sigaction(SIGTERM, &g_former_term, nullptr);
  ::sigaction(SIGINT, &g_former_int, nullptr);
  notifier_.reset();
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

}  // namespace qm::qt
