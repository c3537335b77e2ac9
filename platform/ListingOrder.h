// The order in which folder listings give names, as the desktop shows folders: the same on
// every platform and in the test doubles, so a listing reads alike wherever it comes from.
#pragma once

#include <algorithm>
#include <string_view>

namespace qm {

// True when `a` comes before `b`: compared byte by byte with the letters A-Z taken as a-z (names
// are UTF-8, so no other byte is a letter of its own), a shorter name before a longer one it
// starts, and ties broken by the bytes themselves, so the order is total.
inline bool ListingOrder(std::string_view a, std::string_view b) {
  auto lower = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 32) : byte;
  };
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char ca = lower(a[i]);
    const unsigned char cb = lower(b[i]);
    if (ca != cb) return ca < cb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace qm
