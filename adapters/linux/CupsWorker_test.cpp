// The CUPS worker: one conversation after another in the order asked, late answers and stale
// default-printer writes dropped, and nothing left running once it is gone.
#include "adapters/linux/CupsWorker.h"

#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/Sanitizers.h"

namespace qm::linux_platform {
namespace {

using std::chrono::milliseconds;
using Kind = CupsWorker::Kind;

using qm::testing::ThreadCount;

// Work that records its name in `done`.
std::function<int()> Step(std::vector<std::string>& done, const std::string& name) {
  return [&done, name] {
    done.push_back(name);
    return 1;
  };
}

// Work that holds the worker until released: a conversation with a server that is slow to
// answer.
class SlowStep {
 public:
  std::function<int()> Work(std::vector<std::string>& done, const std::string& name) {
    return [this, &done, name] {
      started_.set_value();
      go_.get_future().wait();
      done.push_back(name);
      return 1;
    };
  }
  void WaitUntilStarted() { started_.get_future().wait(); }
  void Release() { go_.set_value(); }

 private:
  std::promise<void> started_, go_;
};

// A write that timed out runs in its turn, before any later one; of the writes waiting behind
// it only the newest is made; the worker makes it before it goes, and leaves no thread.
TEST(CupsWorker, WritesLandInOrderTheNewestOnlyAndBeforeTheWorkerGoes) {
  const std::size_t threads_before = ThreadCount();
  std::vector<std::string> done;
  SlowStep slow;
  {
    CupsWorker worker;
    EXPECT_EQ(worker.Run<int>(Kind::kDefaultWrite, milliseconds(0), slow.Work(done, "switch")),
              std::nullopt);
    slow.WaitUntilStarted();
    EXPECT_EQ(worker.Run<int>(Kind::kDefaultWrite, milliseconds(0), Step(done, "switch again")),
              std::nullopt);
    EXPECT_EQ(worker.Run<int>(Kind::kDefaultWrite, milliseconds(0), Step(done, "restore")),
              std::nullopt);
    slow.Release();
  }
  EXPECT_EQ(done, (std::vector<std::string>{"switch", "restore"}));
  EXPECT_EQ(ThreadCount(), threads_before);
}

// A question nobody waits for any more is not asked; the next one is answered after the work
// before it.
TEST(CupsWorker, AReadNobodyWaitsForIsDroppedAndTheNextIsAnswered) {
  std::vector<std::string> done;
  SlowStep slow;
  CupsWorker worker;
  EXPECT_EQ(worker.Run<int>(Kind::kDefaultWrite, milliseconds(0), slow.Work(done, "write")),
            std::nullopt);
  EXPECT_EQ(worker.Run<int>(Kind::kRead, milliseconds(0), Step(done, "late question")),
            std::nullopt);
  slow.Release();
  EXPECT_EQ(worker.Run<int>(Kind::kRead, milliseconds(10000), Step(done, "question")), 1);
  EXPECT_EQ(done, (std::vector<std::string>{"write", "question"}));
}

}  // namespace
}  // namespace qm::linux_platform
