// For tests that hand a FIFO to a reader: keeps a reader blocked on opening it from waiting for
// ever.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace qm::testing {

// Opens the FIFO for writing again and again until destroyed, which lets a blocked open go on
// (and read an empty file).
class FifoWriter {
 public:
  explicit FifoWriter(std::filesystem::path fifo)
      : thread_([this, fifo = std::move(fifo)] {
          while (!stop_) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~FifoWriter() {
    stop_ = true;
    thread_.join();
  }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace qm::testing
