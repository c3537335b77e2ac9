// One-off entry ids: flags (4), the one-off provider's UID (16), a version (2), flags (2) whose
// top bit marks Unicode strings, then the display name, the address type and the address, each
// ending in a NUL. Wrapped entry ids: flags (4), the wrapping provider's UID (16), a type byte
// whose low four bits say what the embedded id is (0: a one-off), then the embedded id.
#include "converter/EntryId.h"

#include <algorithm>
#include <string_view>

#include "converter/FormatConstants.h"
#include "converter/TextCodec.h"

namespace qm {

namespace {

constexpr std::size_t kUidOffset = 4;
constexpr std::size_t kOneOffFlagsOffset = 22;
constexpr std::size_t kOneOffStringsOffset = 24;
constexpr std::size_t kWrappedTypeOffset = 20;
constexpr std::size_t kWrappedEmbeddedOffset = 21;
constexpr std::uint8_t kWrappedOneOff = 0x00;

bool HasUid(std::span<const std::uint8_t> id, const std::array<std::uint8_t, 16>& uid) {
  return id.size() >= kUidOffset + uid.size() &&
         std::equal(uid.begin(), uid.end(), id.begin() + kUidOffset);
}

// The NUL-terminated string at `at`, moving `at` past its terminator; nullopt without one.
std::optional<std::string> NextString(std::span<const std::uint8_t> id, std::size_t& at,
                                      bool unicode, std::uint32_t code_page) {
  if (unicode) {
    for (std::size_t i = at; i + 1 < id.size(); i += 2) {
      if (id[i] == 0 && id[i + 1] == 0) {
        std::string s = text::Utf16LeToUtf8(id.subspan(at, i - at));
        at = i + 2;
        return s;
      }
    }
    return std::nullopt;
  }
  for (std::size_t i = at; i < id.size(); ++i) {
    if (id[i] == 0) {
      const std::string_view raw(reinterpret_cast<const char*>(id.data() + at), i - at);
      std::string s =
          text::DecodeCodePage(raw, code_page == 0 ? text::kCodePageWindows1252 : code_page);
      at = i + 1;
      return s;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<OneOffAddress> ReadOneOffEntryId(std::span<const std::uint8_t> id,
                                               std::uint32_t code_page) {
  if (id.size() < kOneOffStringsOffset || !HasUid(id, msg::kOneOffProviderUid)) return std::nullopt;
  const auto flags =
      static_cast<std::uint16_t>(id[kOneOffFlagsOffset] | (id[kOneOffFlagsOffset + 1] << 8));
  const bool unicode = (flags & msg::kOneOffUnicode) != 0;
  std::size_t at = kOneOffStringsOffset;
  auto name = NextString(id, at, unicode, code_page);
  auto type = name ? NextString(id, at, unicode, code_page) : std::nullopt;
  auto address = type ? NextString(id, at, unicode, code_page) : std::nullopt;
  if (!address) return std::nullopt;
  return OneOffAddress{std::move(*name), std::move(*type), std::move(*address)};
}

std::optional<OneOffAddress> ReadMemberEntryId(std::span<const std::uint8_t> id,
                                               std::uint32_t code_page) {
  if (HasUid(id, msg::kOneOffProviderUid)) return ReadOneOffEntryId(id, code_page);
  if (id.size() <= kWrappedEmbeddedOffset || !HasUid(id, msg::kWrappedEntryIdProviderUid))
    return std::nullopt;
  if ((id[kWrappedTypeOffset] & 0x0F) != kWrappedOneOff) return std::nullopt;
  return ReadOneOffEntryId(id.subspan(kWrappedEmbeddedOffset), code_page);
}

}  // namespace qm
