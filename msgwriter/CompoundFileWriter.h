// Writes compound files (version 3 or 4) from a tree of storages and streams, for test fixtures.
// The written image keeps its layout so tests can corrupt chosen chains, sizes and entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "text/Utf8.h"

namespace qm::testing {

// A storage (with children) or a stream (with data). Names are UTF-8, at most 31 UTF-16 units.
struct CfbEntry {
  std::string name;
  bool is_storage = false;
  std::vector<std::uint8_t> data;
  std::list<CfbEntry> children;  // a list keeps references stable while adding

  // Returns the existing child storage of that name, or a new one.
  CfbEntry& AddStorage(std::string_view child_name);
  // Replaces the data of an existing child stream of that name, or adds one.
  CfbEntry& AddStream(std::string_view child_name, std::vector<std::uint8_t> stream_data);
  CfbEntry* Find(std::string_view child_name);
};

inline constexpr std::uint32_t kCfbFreeSect = 0xFFFFFFFFu;
inline constexpr std::uint32_t kCfbEndOfChain = 0xFFFFFFFEu;
inline constexpr std::uint32_t kCfbFatSect = 0xFFFFFFFDu;
inline constexpr std::uint32_t kCfbDifSect = 0xFFFFFFFCu;
inline constexpr std::uint32_t kCfbNoStream = 0xFFFFFFFFu;
inline constexpr std::uint32_t kCfbMiniStreamCutoff = 4096;
inline constexpr std::uint32_t kCfbMiniSectorSize = 64;

struct CfbWriteOptions {
  int version = 3;                      // 3: 512-byte sectors, 4: 4096-byte sectors
  std::uint32_t extra_fat_sectors = 0;  // unused FAT sectors, to reach DIFAT without huge data
};

// Where each directory entry ended up. Paths join names with '/'; the root's path is "".
struct CfbEntryLayout {
  std::string path;
  std::uint32_t id = 0;
  bool is_storage = false;
  bool in_mini_stream = false;
  std::uint64_t size = 0;
  std::vector<std::uint32_t> chain;  // sector numbers, or mini sector numbers when in_mini_stream
};

// A written compound file plus the layout needed to damage it on purpose.
class CompoundFileImage {
 public:
  std::vector<std::uint8_t> bytes;
  std::uint32_t sector_size = 512;
  std::vector<std::uint32_t> fat_sectors;
  std::vector<std::uint32_t> difat_sectors;
  std::vector<std::uint32_t> directory_sectors;
  std::vector<std::uint32_t> mini_fat_sectors;
  std::vector<std::uint32_t> mini_stream_sectors;
  std::vector<CfbEntryLayout> entries;  // index = directory entry id

  const CfbEntryLayout& Entry(std::string_view path) const;  // throws std::out_of_range

  std::size_t SectorOffset(std::uint32_t sector) const;
  std::size_t MiniSectorOffset(std::uint32_t mini_sector) const;
  std::size_t DirectoryEntryOffset(std::uint32_t id) const;
  std::uint32_t FatEntry(std::uint32_t sector) const;
  void SetFatEntry(std::uint32_t sector, std::uint32_t value);
  std::uint32_t MiniFatEntry(std::uint32_t mini_sector) const;
  void SetMiniFatEntry(std::uint32_t mini_sector, std::uint32_t value);

  std::uint32_t ReadU32(std::size_t offset) const;
  void WriteU32(std::size_t offset, std::uint32_t value);
  void WriteU64(std::size_t offset, std::uint64_t value);

  // Named damage, as found in broken real files.
  void Truncate(std::size_t size);
  // The stream's last link points back to its first sector (or mini sector).
  void LoopChain(std::string_view path);
  // The stream's chain ends early in sector 0 instead of ENDOFCHAIN.
  void EndChainInZero(std::string_view path);
  // The entry's declared size, e.g. far larger than the file.
  void SetDeclaredSize(std::string_view path, std::uint64_t size);
  // The entry's start sector, e.g. past the end of the file.
  void SetStartSector(std::string_view path, std::uint32_t sector);
  // The storage's child pointer is set to an entry that already sits elsewhere in the tree.
  void ReferenceTwice(std::string_view storage_path, std::string_view entry_path);
  // A directory entry that points to itself as its left sibling.
  void SelfSibling(std::string_view path);
};

CompoundFileImage WriteCompoundFileImage(const CfbEntry& root, const CfbWriteOptions& options = {});
std::vector<std::uint8_t> WriteCompoundFile(const CfbEntry& root, int version = 3);

// Directory order of sibling names: shorter first, then by upper-cased UTF-16 units.
bool CfbNameLess(std::u16string_view a, std::u16string_view b);

}  // namespace qm::testing
