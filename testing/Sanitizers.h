// What tests need to know of the sanitizers they were built with.
#pragma once

#include <cstddef>
#include <filesystem>
#include <iterator>
#include <thread>

namespace qm::testing {

// The address sanitizer reserves far more address space than a memory limit can allow: its
// builds run the memory tests without the limit.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// The threads of the process, for tests that check a worker leaves none behind. The thread
// sanitizer starts a thread of its own with the program's first one and keeps it: a thread
// started and ended before the first count makes it count among the threads before, so that
// only the code's own threads are compared.
inline std::size_t ThreadCount() {
  static const bool sanitizer_thread_started = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)sanitizer_thread_started;
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}));
}

}  // namespace qm::testing
