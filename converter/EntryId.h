// Addresses carried inside entry ids: the one-off entry id that holds a name, an address type
// and an address itself, and the wrapped entry id a distribution list keeps for each member.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qm {

struct OneOffAddress {
  std::string display_name;
  std::string address_type;  // "SMTP", "EX", ...
  std::string address;
};

// The address of a one-off entry id; nullopt when the bytes are not one (another provider,
// too short, a string without its terminator). 8-bit strings are read in `code_page`.
std::optional<OneOffAddress> ReadOneOffEntryId(std::span<const std::uint8_t> id,
                                               std::uint32_t code_page);

// A distribution list member: a one-off entry id, or a wrapped entry id whose embedded id is
// one. Members that point at a contact or a directory entry give nullopt: the list's parallel
// one-off member names them.
std::optional<OneOffAddress> ReadMemberEntryId(std::span<const std::uint8_t> id,
                                               std::uint32_t code_page);

}  // namespace qm
