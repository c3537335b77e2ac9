// The CUPS worker: one queue, one thread, joined when the worker goes.
#include "adapters/linux/CupsWorker.h"

#include <algorithm>

namespace qm::linux_platform {

CupsWorker::CupsWorker() : thread_([this] { Loop(); }) {}

CupsWorker::~CupsWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool CupsWorker::Submit(Kind kind, std::chrono::milliseconds deadline, std::function<void()> work) {
  auto task = std::make_shared<Task>();
  task->kind = kind;
  task->work = std::move(work);
  std::unique_lock<std::mutex> lock(mutex_);
  if (kind == Kind::kDefaultWrite) {
    // An older default-printer write that has not started would only be undone by this one.
    for (const auto& waiting : queue_) {
      if (waiting->kind == Kind::kDefaultWrite) waiting->dropped = true;
    }
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                [](const auto& waiting) { return waiting->dropped; }),
                 queue_.end());
  }
  queue_.push_back(task);
  changed_.notify_all();
  changed_.wait_for(lock, deadline, [&] { return task->finished || task->dropped; });
  if (!task->finished) task->abandoned = true;
  return task->finished;
}

void CupsWorker::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left to write
    std::shared_ptr<Task> task = queue_.front();
    queue_.pop_front();
    if (task->kind == Kind::kRead && (task->abandoned || stopping_)) {
      task->dropped = true;
      changed_.notify_all();
      continue;
    }
    lock.unlock();
    try {
      task->work();
    } catch (...) {
      // A conversation reports through its result; one that throws has none.
    }
    lock.lock();
    task->finished = true;
    changed_.notify_all();
  }
}

}  // namespace qm::linux_platform
