// The name-to-id map: a GUID stream (16 bytes each, set index 3 upwards), an entry stream (a
// number or string offset, then the set index, the kind and the property index) and a string
// stream (a length, then UTF-16LE). Every offset is checked against its stream.
#include "converter/NameIdMap.h"

#include <algorithm>
#include <span>
#include <vector>

#include "converter/ConvertError.h"
#include "converter/TextCodec.h"

namespace qm {

namespace {

// Reads four bytes little-endian. Callers must make sure `at + 4` is within the vector.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The stream name is the prefix, the id as four upper-case hex digits, then "0102"; for example,
// id 0x0002 gives the prefix followed by "00020102".
std::string StreamName(std::uint16_t id) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string name(msg::kSubstgPrefix);
  for (int shift = 12; shift >= 0; shift -= 4)
    name += kHex[(id >> shift) & 0xF];
  name += "0102";
  return name;
}

// A missing stream, a storage with that name, or a stream over kMaxStreamSize all give an empty
// vector, so Read finds no entries in it. ReadStream may still throw; Read catches that.
std::vector<std::uint8_t> ReadBounded(const CompoundFile& file, std::size_t storage,
                                      std::uint16_t id) {
  const auto node = file.FindChild(storage, StreamName(id));
  if (!node || file.Node(*node).is_storage) return {};
  if (file.Node(*node).size > NameIdMap::kMaxStreamSize) return {};
  return file.ReadStream(*node);
}

}  // namespace

NameIdMap NameIdMap::Read(const CompoundFile& file, std::size_t root) {
  NameIdMap map;
  const auto storage = file.FindChild(root, msg::kNameIdStorage);
  // A message without the storage gets an empty map, so every Find returns nullopt.
  if (!storage || !file.Node(*storage).is_storage) return map;
  std::vector<std::uint8_t> guids, entries, strings;
  try {
    guids = ReadBounded(file, *storage, msg::kNameIdGuidStream);
    entries = ReadBounded(file, *storage, msg::kNameIdEntryStream);
    strings = ReadBounded(file, *storage, msg::kNameIdStringStream);
  } catch (const ConvertError&) {
    return map;  // a damaged map names nothing
  }
  // Entries are 8 bytes each; a partial entry at the end of the stream is ignored.
  for (std::size_t at = 0; at + 8 <= entries.size(); at += 8) {
    const std::uint32_t key = U32(entries, at);
    const std::uint32_t index_kind = U32(entries, at + 4);
    // Bit 0 of the second word gives the kind, bits 1–15 the set index and bits 16–31 the property
    // index.
    const bool is_string = (index_kind & 1u) != 0;
    const auto set_index = static_cast<std::uint16_t>((index_kind >> 1) & 0x7FFF);
    const std::uint32_t property_index = index_kind >> 16;
    if (property_index > 0x7FFE) continue;
    // The id counts up from kFirstNamedId: property index 0 gets kFirstNamedId itself.
    const auto id = static_cast<std::uint16_t>(msg::kFirstNamedId + property_index);

    msg::PropertySet set{};
    if (set_index == msg::kNameIdGuidIndexMapi) {
      set = msg::kPsMapi;
    } else if (set_index == msg::kNameIdGuidIndexPublicStrings) {
      set = msg::kPsPublicStrings;
    } else if (set_index >= msg::kNameIdFirstStoredGuidIndex) {
      // For example, the set index one past kNameIdFirstStoredGuidIndex takes bytes 16–31 of the
      // GUID stream. A GUID past the end of the stream drops the entry.
      const std::size_t g = (set_index - msg::kNameIdFirstStoredGuidIndex) * std::size_t{16};
      if (g + 16 > guids.size()) continue;
      std::copy(guids.begin() + static_cast<std::ptrdiff_t>(g),
                guids.begin() + static_cast<std::ptrdiff_t>(g + 16), set.begin());
    } else {
      // Set indexes below the first stored one, other than the two fixed sets, name nothing.
      continue;
    }

    if (!is_string) {
      // emplace keeps the first entry for a key, so a later duplicate does not replace its id.
      map.numbered_.emplace(std::make_pair(set, key), id);
      continue;
    }
    // For a string entry, `key` is a byte offset into the string stream. The checks subtract
    // instead of adding, so a large offset cannot overflow, and they need 4 bytes for the length.
    if (key > strings.size() || strings.size() - key < 4) continue;
    const std::uint32_t length = U32(strings, key);
    // The length is in bytes and must fit in what follows the length field.
    if (length > strings.size() - key - 4) continue;
    const std::string name =
        text::Utf16LeToUtf8(std::span<const std::uint8_t>(strings.data() + key + 4, length));
    map.named_.emplace(std::make_pair(set, name), id);
  }
  return map;
}

std::optional<std::uint16_t> NameIdMap::Find(const msg::PropertySet& set,
                                             std::uint32_t number) const {
  const auto it = numbered_.find(std::make_pair(set, number));
  if (it == numbered_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::uint16_t> NameIdMap::Find(const msg::PropertySet& set,
                                             std::string_view name) const {
  // The lookup needs a pair key, so the name is copied into a std::string even though the map
  // takes std::less<>.
  const auto it = named_.find(std::make_pair(set, std::string(name)));
  if (it == named_.end()) return std::nullopt;
  return it->second;
}

}  // namespace qm
