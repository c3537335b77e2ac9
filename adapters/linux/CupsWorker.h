// The one thread that talks to the CUPS server: conversations run one after another, in the
// order they were asked for, so a late one can never overtake a later one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace qm::linux_platform {

class CupsWorker {
 public:
  enum class Kind {
    kRead,          // dropped when nobody waits for its answer any more
    kDefaultWrite,  // a change of the default printer: dropped when a newer one is asked for
                    // before it has started, since only the newest can matter
  };

  CupsWorker();
  // Lets the default-printer writes still waiting run (each is bounded by its own connection's
  // time-outs), drops the reads, and ends the thread.
  ~CupsWorker();
  CupsWorker(const CupsWorker&) = delete;
  CupsWorker& operator=(const CupsWorker&) = delete;

  // Runs `work` on the worker after everything asked for before it and waits at most `deadline`
  // for it. Nothing when it did not finish in time (it may still run later, in its turn) or was
  // dropped.
  template <typename Result>
  std::optional<Result> Run(Kind kind, std::chrono::milliseconds deadline,
                            std::function<Result()> work) {
    auto result = std::make_shared<std::optional<Result>>();
    if (!Submit(kind, deadline, [result, work = std::move(work)] { *result = work(); })) {
      return std::nullopt;
    }
    return std::move(*result);
  }

 private:
  struct Task {
    Kind kind = Kind::kRead;
    std::function<void()> work;
    bool finished = false;
    bool dropped = false;
    bool abandoned = false;  // its caller stopped waiting
  };

  // True when the work finished within the deadline.
  bool Submit(Kind kind, std::chrono::milliseconds deadline, std::function<void()> work);
  void Loop();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Task>> queue_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once everything above is ready
};

}  // namespace qm::linux_platform
