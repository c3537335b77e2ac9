// SIGTERM and SIGINT reach the event loop as a close, and the signals' former handling returns
// afterwards.
#include "adapters/qt/CloseOnSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>

#include <gtest/gtest.h>

namespace qm::qt {
namespace {

bool ProcessEventsUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return done();
}

TEST(CloseOnSignals, TermAndIntCloseTheWindowFromTheEventLoop) {
  std::signal(SIGTERM, SIG_IGN);
  int closes = 0;
  {
    CloseOnSignals on_signals([&] { ++closes; });
    std::raise(SIGTERM);
    EXPECT_EQ(closes, 0);  // not inside the handler: on the event loop
    EXPECT_TRUE(ProcessEventsUntil([&] { return closes == 1; }));
    std::raise(SIGINT);
    EXPECT_TRUE(ProcessEventsUntil([&] { return closes == 2; }));
  }
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  std::signal(SIGTERM, SIG_DFL);
}

}  // namespace
}  // namespace qm::qt
