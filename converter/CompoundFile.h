// Reader of compound files (the storage format under .msg files): checks the sector tables
// and the directory once, then hands out the storage tree and reads streams on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct CfbNode {
  std::string name;  // UTF-8 form of the entry name
  bool is_storage = false;
  std::uint64_t size = 0;
  std::uint32_t start_sector = 0;
  std::vector<std::size_t> children;  // node indices, in directory (name) order
};

class CompoundFile {
 public:
  // Copies the bytes; throws ConvertError when they are not a readable compound file.
  static std::shared_ptr<const CompoundFile> Open(std::span<const std::uint8_t> file);
  // Takes the bytes over, saving a copy of the whole file.
  static std::shared_ptr<const CompoundFile> Open(std::vector<std::uint8_t>&& file);

  static constexpr std::size_t kRootNode = 0;
  // Storages deeper than this are refused: no real message nests more than a few levels.
  static constexpr std::size_t kMaxStorageDepth = 64;

  const CfbNode& Node(std::size_t index) const { return nodes_.at(index); }
  std::size_t NodeCount() const { return nodes_.size(); }
  std::optional<std::size_t> FindChild(std::size_t storage, std::string_view name) const;

  // The stream's bytes; throws ConvertError when its chain is damaged.
  std::vector<std::uint8_t> ReadStream(std::size_t node) const;

  // Directory entries reachable more than once; the later references are ignored.
  std::size_t DuplicateReferences() const { return duplicate_references_; }

 private:
  CompoundFile() = default;
  void ParseHeader();
  void LoadFat();
  void LoadMiniFat();
  void LoadDirectory();
  void BuildTree();
  std::vector<std::uint32_t> ReadChain(std::uint32_t start, std::size_t max_sectors,
                                       const char* what) const;
  std::span<const std::uint8_t> Sector(std::uint32_t sector) const;

  std::vector<std::uint8_t> file_;
  std::size_t sector_size_ = 512;
  bool version4_ = false;
  std::size_t sector_count_ = 0;  // sectors present (fully or partly) in the file
  std::vector<std::uint32_t> fat_;
  std::vector<std::uint32_t> mini_fat_;
  // The small-stream area is kept as its chain of sectors, read in place when a stream is read.
  std::vector<std::uint32_t> mini_stream_sectors_;
  std::size_t mini_stream_size_ = 0;
  std::vector<std::uint8_t> directory_;  // needed only until the tree is built
  std::vector<CfbNode> nodes_;
  std::size_t duplicate_references_ = 0;
};

}  // namespace qm
