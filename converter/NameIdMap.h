// A message's name-to-id map: which property id the message gave each named property (a
// property set and a number or a name). Read from the "__nameid_version1.0" storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "converter/CompoundFile.h"
#include "converter/FormatConstants.h"

namespace qm {

class NameIdMap {
 public:
  // The map of the message whose storage is `root` (the top level holds the one map of a file
  // and of every message embedded in it). A missing or damaged map reads as empty, entries
  // that point outside their streams are left out: a named property that cannot be found is
  // absent, as if the message had not set it.
  static NameIdMap Read(const CompoundFile& file, std::size_t root = CompoundFile::kRootNode);

  std::optional<std::uint16_t> Find(const msg::PropertySet& set, std::uint32_t number) const;
  std::optional<std::uint16_t> Find(const msg::PropertySet& set, std::string_view name) const;
  std::size_t Size() const { return numbered_.size() + named_.size(); }

  // Streams larger than this are not read: a map has at most 0x7FFF entries of 8 bytes.
  static constexpr std::size_t kMaxStreamSize = 4u << 20;

 private:
  std::map<std::pair<msg::PropertySet, std::uint32_t>, std::uint16_t> numbered_;
  std::map<std::pair<msg::PropertySet, std::string>, std::uint16_t, std::less<>> named_;
};

}  // namespace qm
