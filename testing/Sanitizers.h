// What tests need to know of the sanitizers they were built with.
#pragma once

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

}  // namespace qm::testing
