// Reader of compound files (the storage format under .msg files): checks the header first,
// then the sector tables and the directory once, then hands out the storage tree and reads
// streams on demand. The bytes come from memory or from a file read only where needed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Where a compound file's bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Fills out with the bytes at offset (the range lies within Size()); throws ConvertError when
  // they cannot be read.
  virtual void Read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  void Read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  std::vector<std::uint8_t> bytes_;
};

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
  // Reads the header before anything else, then only the tables, the directory and, later,
  // the streams asked for. Keeps the source for reading streams.
  static std::shared_ptr<const CompoundFile> Open(std::shared_ptr<const ByteSource> source);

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
  // The sector's bytes present in the file (the last sector may be cut short).
  std::vector<std::uint8_t> Sector(std::uint32_t sector) const;
  std::uint64_t SectorOffset(std::uint32_t sector) const {
    return (static_cast<std::uint64_t>(sector) + 1) * sector_size_;
  }
  std::size_t SectorLength(std::uint32_t sector) const;
  // Appends the sectors' bytes in order, each padded with zeros to a whole sector; sectors
  // that follow one another in the file are read in one go.
  void AppendSectors(std::span<const std::uint32_t> sectors, std::vector<std::uint8_t>& out) const;
  // A sector table (FAT or mini FAT) held in the given sectors.
  std::vector<std::uint32_t> ReadTable(std::span<const std::uint32_t> sectors) const;

  std::shared_ptr<const ByteSource> source_;
  std::uint64_t file_size_ = 0;
  std::array<std::uint8_t, 512> header_{};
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
