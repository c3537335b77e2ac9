// Reader of compound files: every offset, count and chain is checked against the file before
// use, walks are bounded by the number of sectors, and damage ends in a ConvertError.
#include "converter/CompoundFile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "converter/ConvertError.h"
#include "converter/FormatConstants.h"
#include "converter/TextCodec.h"
#include "text/AsciiCase.h"

namespace qm {
namespace {

// Little-endian readers that check no bounds. Callers must ensure off plus the width lies inside
// b.
std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t off) {
  return static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8));
}
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t off) {
  return static_cast<std::uint32_t>(b[off]) | (static_cast<std::uint32_t>(b[off + 1]) << 8) |
         (static_cast<std::uint32_t>(b[off + 2]) << 16) |
         (static_cast<std::uint32_t>(b[off + 3]) << 24);
}
std::uint64_t U64(std::span<const std::uint8_t> b, std::size_t off) {
  return U32(b, off) | (static_cast<std::uint64_t>(U32(b, off + 4)) << 32);
}

[[noreturn]] void Damaged(const std::string& what) {
  throw ConvertError("The message file is damaged: " + what);
}

// Table sectors are read this many at a time: adjacent ones in one go, without holding a
// second copy of a large table.
constexpr std::size_t kTableBatch = 64;

}  // namespace

// The check compares the length with bytes_.size() - offset only after offset <= size is known, so
// offset + length is never computed and cannot wrap.
void MemorySource::Read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset)
    throw ConvertError("The message file is damaged: a read runs past its end");
  std::memcpy(out.data(), bytes_.data() + offset, out.size());
}

std::shared_ptr<const CompoundFile> CompoundFile::Open(std::span<const std::uint8_t> file) {
  return Open(std::vector<std::uint8_t>(file.begin(), file.end()));
}

std::shared_ptr<const CompoundFile> CompoundFile::Open(std::vector<std::uint8_t>&& file) {
  return Open(std::make_shared<const MemorySource>(std::move(file)));
}

// Order matters: ParseHeader sets the sector size and count. LoadFat fills fat_, which ReadChain
// needs in LoadMiniFat and LoadDirectory. BuildTree reads directory_, whose raw bytes are then
// released because nodes_ holds everything needed later.
std::shared_ptr<const CompoundFile> CompoundFile::Open(std::shared_ptr<const ByteSource> source) {
  std::shared_ptr<CompoundFile> cf(new CompoundFile());
  cf->file_size_ = source->Size();
  if (cf->file_size_ < cfb::kHeaderSize) throw ConvertError(kNotCompoundFileText);
  source->Read(0, cf->header_);
  if (!std::equal(cfb::kSignature.begin(), cfb::kSignature.end(), cf->header_.begin()))
    throw ConvertError(kNotCompoundFileText);
  cf->source_ = std::move(source);
  cf->ParseHeader();
  cf->LoadFat();
  cf->LoadMiniFat();
  cf->LoadDirectory();
  cf->BuildTree();
  cf->directory_ = std::vector<std::uint8_t>();
  return cf;
}

void CompoundFile::ParseHeader() {
  const std::span<const std::uint8_t> h(header_);
  const std::uint16_t shift = U16(h, cfb::kOffSectorShift);
  // The version field is not trusted on its own: the sector shift decides the layout.
  if (shift == 9) {
    sector_size_ = 512;
  } else if (shift == 12) {
    sector_size_ = 4096;
  } else {
    throw ConvertError(kNotCompoundFileText);
  }
  version4_ = shift == 12;
  if (U16(h, cfb::kOffMiniSectorShift) != 6) throw ConvertError(kNotCompoundFileText);
  // The file needs at least one byte beyond the header block. The count includes a last partial
  // sector: 2660 bytes at 512 give (2659) / 512 = 5.
  if (file_size_ <= sector_size_) Damaged("the file ends inside its header");
  sector_count_ = static_cast<std::size_t>((file_size_ - 1) / sector_size_);
}

// Only the last sector can be shorter than sector_size_.
std::size_t CompoundFile::SectorLength(std::uint32_t sector) const {
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(sector_size_, file_size_ - SectorOffset(sector)));
}

std::vector<std::uint8_t> CompoundFile::Sector(std::uint32_t sector) const {
  std::vector<std::uint8_t> bytes(SectorLength(sector));
  source_->Read(SectorOffset(sector), bytes);
  return bytes;
}

// Consecutive sector numbers are read in one call: 7, 8, 9, 12 becomes a read of three sectors at
// 7 and one at 12. Each run is zero-padded to whole sectors where the file ends early.
void CompoundFile::AppendSectors(std::span<const std::uint32_t> sectors,
                                 std::vector<std::uint8_t>& out) const {
  out.reserve(out.size() + sectors.size() * sector_size_);
  for (std::size_t i = 0; i < sectors.size();) {
    std::size_t j = i + 1;
    while (j < sectors.size() && sectors[j] == sectors[j - 1] + 1)
      ++j;
    const std::uint64_t offset = SectorOffset(sectors[i]);
    const std::size_t whole = (j - i) * sector_size_;
    const auto present =
        static_cast<std::size_t>(std::min<std::uint64_t>(whole, file_size_ - offset));
    const std::size_t at = out.size();
    out.resize(at + whole, 0);
    source_->Read(offset, std::span(out.data() + at, present));
    i = j;
  }
}

// Stops after max_sectors or at any special value above kMaxRegSect, such as end of chain or free.
// A sector beyond fat_ ends the chain.
std::vector<std::uint32_t> CompoundFile::ReadChain(std::uint32_t start, std::size_t max_sectors,
                                                   const char* what) const {
  std::vector<std::uint32_t> chain;
  // Only sectors the table describes lead on to another: no loop passes through the others.
  std::vector<bool> seen(std::min(sector_count_, fat_.size()), false);
  std::uint32_t s = start;
  while (chain.size() < max_sectors && s <= cfb::kMaxRegSect) {
    if (s >= sector_count_)
      Damaged(std::string("the ") + what + " points past the end of the file");
    if (s < seen.size()) {
      if (seen[s]) Damaged(std::string("the ") + what + " runs in a loop");
      seen[s] = true;
    }
    chain.push_back(s);
    s = s < fat_.size() ? fat_[s] : cfb::kEndOfChain;
    // A chain cut short into a table sector would read the table as data.
    if (s == cfb::kFatSect || s == cfb::kDifSect)
      Damaged(std::string("the ") + what + " runs into the sector table");
  }
  return chain;
}

// The header's DIFAT slots are taken first, then the DIFAT chain. take ignores special values and
// stops at fat_count.
void CompoundFile::LoadFat() {
  const std::span<const std::uint8_t> h(header_);
  const std::uint32_t fat_count = U32(h, cfb::kOffFatSectorCount);
  if (fat_count > sector_count_)
    Damaged("the header declares more table sectors than the file holds");

  std::vector<std::uint32_t> fat_sectors;
  fat_sectors.reserve(fat_count);
  auto take = [&](std::uint32_t s) {
    if (fat_sectors.size() < fat_count && s <= cfb::kMaxRegSect) fat_sectors.push_back(s);
  };
  for (std::size_t i = 0; i < cfb::kHeaderDifatCount; ++i)
    take(U32(h, cfb::kOffHeaderDifat + 4 * i));

  // Further table sectors are listed in the DIFAT chain; its last slot links to the next.
  const std::size_t per_difat = sector_size_ / 4 - 1;
  std::vector<bool> seen(sector_count_, false);
  std::uint32_t d = U32(h, cfb::kOffFirstDifatSector);
  while (fat_sectors.size() < fat_count && d <= cfb::kMaxRegSect) {
    if (d >= sector_count_) Damaged("the sector table index points past the end of the file");
    if (seen[d]) Damaged("the sector table index runs in a loop");
    seen[d] = true;
    const std::vector<std::uint8_t> sec = Sector(d);
    // A DIFAT sector must be whole, or its link slot would lie outside the bytes read.
    if (sec.size() < sector_size_) Damaged("the file is truncated");
    for (std::size_t i = 0; i < per_difat; ++i)
      take(U32(sec, 4 * i));
    d = U32(sec, 4 * per_difat);
  }
  if (fat_sectors.size() < fat_count) Damaged("the sector table is incomplete");

  for (std::uint32_t s : fat_sectors)
    if (s >= sector_count_) Damaged("a sector table sector lies past the end of the file");
  fat_ = ReadTable(fat_sectors);
}

// Reads up to kTableBatch sectors per batch, giving sector_size_ / 4 entries per sector (128 at
// 512 bytes).
std::vector<std::uint32_t> CompoundFile::ReadTable(std::span<const std::uint32_t> sectors) const {
  const std::size_t per_sector = sector_size_ / 4;
  std::vector<std::uint32_t> table;
  table.reserve(sectors.size() * per_sector);
  std::vector<std::uint8_t> bytes;
  for (std::size_t first = 0; first < sectors.size(); first += kTableBatch) {
    const auto batch = sectors.subspan(first, std::min(kTableBatch, sectors.size() - first));
    bytes.clear();
    AppendSectors(batch, bytes);
    for (std::size_t k = 0; k < batch.size(); ++k) {
      // Entries of a last sector cut short by the end of the file are free.
      const std::size_t present = SectorLength(batch[k]);
      // The span covers a whole sector because AppendSectors zero-padded the batch.
      const std::span<const std::uint8_t> sec(bytes.data() + k * sector_size_, sector_size_);
      for (std::size_t i = 0; i < per_sector; ++i)
        table.push_back(4 * i + 4 <= present ? U32(sec, 4 * i) : cfb::kFreeSect);
    }
  }
  return table;
}

void CompoundFile::LoadMiniFat() {
  const std::span<const std::uint8_t> h(header_);
  const std::uint32_t start = U32(h, cfb::kOffFirstMiniFatSector);
  const std::uint32_t count = U32(h, cfb::kOffMiniFatSectorCount);
  // No mini table is loaded when its count is zero or its start is a special value. The chain is
  // capped by the declared count.
  if (count == 0 || start > cfb::kMaxRegSect) return;
  const auto chain =
      ReadChain(start, std::min<std::size_t>(count, sector_count_), "mini sector table");
  mini_fat_ = ReadTable(chain);
}

void CompoundFile::LoadDirectory() {
  const std::span<const std::uint8_t> h(header_);
  const auto chain = ReadChain(U32(h, cfb::kOffFirstDirSector), sector_count_, "directory chain");
  // An empty directory chain means the header did not point at a directory.
  if (chain.empty()) throw ConvertError(kNotCompoundFileText);
  AppendSectors(chain, directory_);  // a last sector cut short reads as zeros
  const std::span<const std::uint8_t> root(directory_.data(), cfb::kDirEntrySize);
  if (root[cfb::kOffEntryType] != cfb::kTypeRoot) Damaged("the root storage is missing");

  // The mini stream is the root entry's ordinary chain; read it once for all small streams.
  std::uint64_t size = U64(root, cfb::kOffEntrySize);
  // Version 3 files use only the low 32 bits of the size.
  if (!version4_) size &= 0xFFFFFFFFu;
  if (size == 0) return;
  if (size > static_cast<std::uint64_t>(sector_count_) * sector_size_)
    Damaged("the small-stream area is larger than the file");
  // Rounded up to whole sectors: a small-stream area of 1000 bytes at 512 needs 2.
  const std::size_t needed = static_cast<std::size_t>((size + sector_size_ - 1) / sector_size_);
  const auto mini_chain =
      ReadChain(U32(root, cfb::kOffEntryStart), needed, "small-stream area chain");
  if (mini_chain.size() < needed) Damaged("the small-stream area is shorter than declared");
  mini_stream_sectors_ = mini_chain;
  mini_stream_size_ = static_cast<std::size_t>(size);
}

// Directory bytes are divided into whole entries. A storage is taken from the pending stack, its
// sibling tree is walked with an explicit stack, and each child is appended to nodes_ and to its
// parent's children. Child storages are queued with depth + 1. Entries of other types end a
// branch, and already-visited ones are counted in duplicate_references_.
void CompoundFile::BuildTree() {
  const std::size_t entry_count = directory_.size() / cfb::kDirEntrySize;
  auto entry = [&](std::size_t id) {
    return std::span<const std::uint8_t>(directory_.data() + id * cfb::kDirEntrySize,
                                         cfb::kDirEntrySize);
  };
  auto make_node = [&](std::size_t id) {
    const auto e = entry(id);
    CfbNode node;
    // The name length field counts bytes including the terminator. It is capped at 64 bytes (32
    // UTF-16 units), and the name is cut at the first zero unit.
    const std::size_t name_bytes = std::min<std::size_t>(U16(e, cfb::kOffEntryNameLength), 64);
    std::size_t units = name_bytes / 2;
    for (std::size_t i = 0; i < units; ++i) {
      if (U16(e, 2 * i) == 0) {
        units = i;
        break;
      }
    }
    node.name = text::Utf16LeToUtf8(e.subspan(0, 2 * units));
    node.is_storage = e[cfb::kOffEntryType] != cfb::kTypeStream;
    node.start_sector = U32(e, cfb::kOffEntryStart);
    node.size = U64(e, cfb::kOffEntrySize);
    if (!version4_) node.size &= 0xFFFFFFFFu;
    return node;
  };

  std::vector<bool> visited(entry_count, false);
  visited[0] = true;
  nodes_.push_back(make_node(0));
  nodes_[0].size = 0;  // the root's size is the mini stream's, not a stream of its own

  struct Pending {
    std::size_t node;
    std::uint32_t child;
    std::size_t depth;
  };
  std::vector<Pending> storages = {{0, U32(entry(0), cfb::kOffEntryChild), 0}};
  std::vector<std::uint32_t> stack;
  while (!storages.empty()) {
    const Pending p = storages.back();
    storages.pop_back();
    if (p.depth > kMaxStorageDepth) Damaged("its storages are nested too deeply");
    // In-order walk of the sibling tree, which gives the entries in directory order. An entry
    // is marked when first reached, so shared or looping links are followed only once.
    auto usable = [&](std::uint32_t id) {
      if (id >= entry_count) return false;
      if (visited[id]) {
        ++duplicate_references_;
        return false;
      }
      const std::uint8_t type = entry(id)[cfb::kOffEntryType];
      return type == cfb::kTypeStorage || type == cfb::kTypeStream;
    };
    std::uint32_t cur = p.child;
    stack.clear();
    while (true) {
      while (usable(cur)) {
        visited[cur] = true;
        stack.push_back(cur);
        cur = U32(entry(cur), cfb::kOffEntryLeft);
      }
      if (stack.empty()) break;
      const std::uint32_t id = stack.back();
      stack.pop_back();
      const std::size_t index = nodes_.size();
      nodes_.push_back(make_node(id));
      nodes_[p.node].children.push_back(index);
      if (nodes_[index].is_storage) {
        // Storages have no stream of their own, so their size is reported as 0.
        nodes_[index].size = 0;
        storages.push_back({index, U32(entry(id), cfb::kOffEntryChild), p.depth + 1});
      }
      cur = U32(entry(id), cfb::kOffEntryRight);
    }
  }
}

// Returns the first direct child whose name matches without regard to case.
std::optional<std::size_t> CompoundFile::FindChild(std::size_t storage,
                                                   std::string_view name) const {
  for (std::size_t child : Node(storage).children)
    if (EqualsIgnoreCase(nodes_[child].name, name)) return child;
  return std::nullopt;
}

std::vector<std::uint8_t> CompoundFile::ReadStream(std::size_t index) const {
  const CfbNode& node = Node(index);
  // Storages and empty streams read as no bytes.
  if (node.is_storage || node.size == 0) return {};
  const std::uint64_t file_bytes = static_cast<std::uint64_t>(sector_count_) * sector_size_;
  if (node.size > file_bytes) Damaged("stream \"" + node.name + "\" is larger than the file");
  const auto size = static_cast<std::size_t>(node.size);
  std::vector<std::uint8_t> out;

  // Streams below the cutoff live in the small-stream area, read 64 bytes per mini sector and
  // chained through mini_fat_.
  if (node.size < cfb::kMiniStreamCutoff) {
    out.reserve(size);
    // Rounded up: a small-stream area of 1000 bytes holds 16 mini sectors.
    const std::size_t mini_count = mini_stream_size_ / cfb::kMiniSectorSize +
                                   (mini_stream_size_ % cfb::kMiniSectorSize != 0 ? 1 : 0);
    // A 100-byte stream needs 2 mini sectors.
    const std::size_t needed = (size + cfb::kMiniSectorSize - 1) / cfb::kMiniSectorSize;
    std::vector<bool> seen(mini_count, false);
    // Mini sectors that lie one after the other in the file are read in one go.
    std::uint64_t run_offset = 0;
    std::size_t run_length = 0;
    std::size_t produced = 0;
    auto flush = [&] {
      if (run_length == 0) return;
      const std::size_t at = out.size();
      out.resize(at + run_length);
      source_->Read(run_offset, std::span(out.data() + at, run_length));
      run_length = 0;
    };
    std::uint32_t s = node.start_sector;
    for (std::size_t i = 0; i < needed; ++i) {
      if (s >= mini_count)
        Damaged("stream \"" + node.name + "\" points outside the small-stream area");
      if (seen[s]) Damaged("stream \"" + node.name + "\" runs in a loop");
      seen[s] = true;
      // A mini sector never straddles two sectors: their sizes divide one another.
      const std::size_t off = static_cast<std::size_t>(s) * cfb::kMiniSectorSize;
      // n is limited by 64, by what the stream still lacks, and by what the area still holds. off
      // is below mini_stream_size_ because s < mini_count.
      const std::size_t n =
          std::min({cfb::kMiniSectorSize, size - produced, mini_stream_size_ - off});
      // off / sector_size_ stays within mini_stream_sectors_, which covers the whole area.
      const std::uint32_t sector = mini_stream_sectors_[off / sector_size_];
      const std::size_t within = off % sector_size_;
      const std::size_t length = SectorLength(sector);
      // Bytes of a last sector cut short by the end of the file read as zeros.
      const std::size_t present = within < length ? std::min(n, length - within) : 0;
      const std::uint64_t offset = SectorOffset(sector) + within;
      // Mini sectors adjacent in the file extend the current run, so 3 then 4 in the same sector
      // become one read of 128 bytes.
      if (run_length != 0 && run_offset + run_length == offset) {
        run_length += present;
      } else {
        flush();
        run_offset = offset;
        run_length = present;
      }
      if (present < n) {
        // The pending run is flushed before the zeros are appended, keeping the bytes in stream
        // order.
        flush();
        out.resize(out.size() + (n - present), 0);
      }
      produced += n;
      // A mini sector past the table yields end of chain. If more are still needed, the next pass
      // fails the mini_count check.
      s = s < mini_fat_.size() ? mini_fat_[s] : cfb::kEndOfChain;
    }
    flush();
    // Pads with zeros when the small-stream area ended before the stream did.
    out.resize(size, 0);
    return out;
  }

  // Rounded up: a 5000-byte stream at 512 needs 10 sectors, and a shorter chain is reported as
  // damage.
  const std::size_t needed = (size + sector_size_ - 1) / sector_size_;
  const auto chain = ReadChain(node.start_sector, needed, "stream chain");
  if (chain.size() < needed) Damaged("stream \"" + node.name + "\" is shorter than declared");
  AppendSectors(chain, out);
  // AppendSectors appended whole sectors, so the tail beyond the declared size is cut off.
  out.resize(size);  // a last sector cut short by the end of the file reads as zeros
  return out;
}

}  // namespace qm
