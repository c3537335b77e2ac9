// Writes compound files (version 3 or 4) from a tree of storages and streams, for test fixtures.
// Layout: header, FAT, DIFAT, directory, mini FAT, mini stream, then the large streams.
#include "msgwriter/CompoundFileWriter.h"

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>

namespace qm::testing {
namespace {

// The header holds the first 109 FAT sector numbers at offsets 76 to 511, filling the 512-byte
// header exactly. Any further numbers go into DIFAT sectors.
constexpr std::uint32_t kHeaderDifatCount = 109;
// A directory sector holds 4 entries in version 3 (512 bytes) and 32 in version 4 (4096 bytes).
constexpr std::size_t kDirEntrySize = 128;

// Upper-cases one UTF-16 unit for name ordering. It covers ASCII, Latin-1 (0xF7 is skipped, and
// 0xFF maps to 0x178), Greek lowercase apart from 0x3C2, and Cyrillic 0x430–0x45F. Any other unit
// is returned unchanged.
char16_t UpperUnit(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  return c;
}

// Rounds up, so CeilDiv(0, b) is 0 and CeilDiv(513, 512) is 2. The result is cut to 32 bits.
std::uint32_t CeilDiv(std::uint64_t a, std::uint64_t b) {
  return static_cast<std::uint32_t>((a + b - 1) / b);
}

// The Put helpers write little-endian and check no bounds. `out` must already be large enough.
void PutU16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void PutU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutU64(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i)
    out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// One directory entry while it is being laid out. `children` holds the ids of direct children in
// pre-order. `left`, `right` and `child` are the tree links written to the directory, and `start`
// stays end-of-chain for an empty stream or a storage.
struct FlatEntry {
  const CfbEntry* source = nullptr;
  std::u16string name;
  std::vector<std::uint32_t> children;
  std::uint32_t left = kCfbNoStream;
  std::uint32_t right = kCfbNoStream;
  std::uint32_t child = kCfbNoStream;
  bool red = false;
  std::uint32_t start = kCfbEndOfChain;
};

// Builds a size-balanced tree over sorted ids. Its empty links lie on two adjacent levels, so
// colouring the nodes of an incomplete deepest level red keeps every black height equal.
std::uint32_t BuildTree(std::vector<FlatEntry>& flat, const std::vector<std::uint32_t>& sorted,
                        std::size_t lo, std::size_t hi, int depth,
                        std::vector<std::pair<std::uint32_t, int>>& depths) {
  // Example with four sorted children: index 2 becomes the root at depth 0, index 1 and index 3
  // sit at depth 1, and index 0 sits at depth 2. Only the node at depth 2 is coloured red.
  if (lo >= hi) return kCfbNoStream;
  const std::size_t mid = lo + (hi - lo) / 2;
  const std::uint32_t id = sorted[mid];
  depths.emplace_back(id, depth);
  flat[id].left = BuildTree(flat, sorted, lo, mid, depth + 1, depths);
  flat[id].right = BuildTree(flat, sorted, mid + 1, hi, depth + 1, depths);
  return id;
}

}  // namespace

// Shorter names sort first. Names of equal length compare unit by unit after UpperUnit. Names that
// differ only in case are equal, so this returns false both ways.
bool CfbNameLess(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return a.size() < b.size();
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char16_t x = UpperUnit(a[i]);
    const char16_t y = UpperUnit(b[i]);
    if (x != y) return x < y;
  }
  return false;
}

// Returns an existing storage of the same name rather than adding a second one. Find matches names
// exactly, so names that differ only in case are added separately and are rejected as duplicates
// when the file is written.
CfbEntry& CfbEntry::AddStorage(std::string_view child_name) {
  if (CfbEntry* existing = Find(child_name); existing && existing->is_storage) return *existing;
  CfbEntry& e = children.emplace_back();
  e.name = std::string(child_name);
  e.is_storage = true;
  return e;
}

// A stream of the same name has its data replaced in place. Otherwise a new stream child is
// appended.
CfbEntry& CfbEntry::AddStream(std::string_view child_name, std::vector<std::uint8_t> stream_data) {
  if (CfbEntry* existing = Find(child_name); existing && !existing->is_storage) {
    existing->data = std::move(stream_data);
    return *existing;
  }
  CfbEntry& e = children.emplace_back();
  e.name = std::string(child_name);
  e.data = std::move(stream_data);
  return e;
}

// Finds the first child whose UTF-8 name matches byte for byte.
CfbEntry* CfbEntry::Find(std::string_view child_name) {
  for (CfbEntry& c : children) {
    if (c.name == child_name) return &c;
  }
  return nullptr;
}

CompoundFileImage WriteCompoundFileImage(const CfbEntry& root, const CfbWriteOptions& options) {
  if (options.version != 3 && options.version != 4)
    throw std::invalid_argument("compound file version must be 3 or 4");
  CompoundFileImage image;
  // Sector size is 512 bytes for version 3 and 4096 bytes for version 4.
  const std::uint32_t ss = options.version == 3 ? 512u : 4096u;
  image.sector_size = ss;
  // Number of 32-bit FAT or DIFAT entries in one sector: 128 for version 3, 1024 for version 4.
  const std::uint32_t per_sector = ss / 4;

  // Flatten the tree in pre-order; the root is entry 0.
  std::vector<FlatEntry> flat;
  // Slash-joined path for each entry id, with the root as "". CompoundFileImage::Entry looks
  // entries up by these paths.
  std::vector<std::string> paths;
  // Recursive through std::function. An entry receives its id before its children, so ids follow
  // pre-order and the root is 0.
  std::function<std::uint32_t(const CfbEntry&, const std::string&)> add =
      [&](const CfbEntry& e, const std::string& path) {
        const auto id = static_cast<std::uint32_t>(flat.size());
        flat.push_back({});
        paths.push_back(path);
        flat[id].source = &e;
        flat[id].name = id == 0 ? u"Root Entry" : utf8::ToUtf16(e.name);
        // The name field holds 32 UTF-16 units, the last being the terminating zero written by the
        // zero-filled image, so 31 units is the longest allowed name.
        if (flat[id].name.size() > 31)
          throw std::invalid_argument("compound file entry name too long: " + e.name);
        // The root's children are walked even when the root is not marked as a storage.
        if (e.is_storage || id == 0) {
          for (const CfbEntry& c : e.children) {
            const std::uint32_t cid = add(c, path.empty() ? c.name : path + "/" + c.name);
            flat[id].children.push_back(cid);
          }
        }
        return id;
      };
  add(root, "");

  for (FlatEntry& f : flat) {
    if (f.children.empty()) continue;
    std::vector<std::uint32_t> sorted = f.children;
    std::sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
      return CfbNameLess(flat[a].name, flat[b].name);
    });
    // After sorting, two neighbours that are not strictly ordered have equal names under
    // CfbNameLess.
    for (std::size_t i = 1; i < sorted.size(); ++i) {
      if (!CfbNameLess(flat[sorted[i - 1]].name, flat[sorted[i]].name))
        throw std::invalid_argument("duplicate compound file entry name under one storage");
    }
    std::vector<std::pair<std::uint32_t, int>> depths;
    f.child = BuildTree(flat, sorted, 0, sorted.size(), 0, depths);
    int max_depth = 0;
    for (const auto& d : depths)
      max_depth = std::max(max_depth, d.second);
    // A level is full when n + 1 = 2^(depth+1). For example, 7 children give depth 2 and 7 + 1 =
    // 8, so every node stays black.
    const bool perfect = sorted.size() + 1 == (std::size_t{1} << (max_depth + 1));
    if (!perfect) {
      for (const auto& d : depths) {
        if (d.second == max_depth) flat[d.first].red = true;
      }
    }
  }

  // Streams below the cutoff live in the mini stream.
  image.entries.resize(flat.size());
  // Mini sectors are given to small streams in id order, each stream taking a contiguous run.
  std::uint32_t mini_count = 0;
  std::uint32_t big_stream_sectors = 0;
  for (std::uint32_t id = 0; id < flat.size(); ++id) {
    CfbEntryLayout& lay = image.entries[id];
    lay.id = id;
    lay.path = paths[id];
    lay.is_storage = id == 0 || flat[id].source->is_storage;
    if (lay.is_storage) continue;
    lay.size = flat[id].source->data.size();
    // An empty stream gets no sectors, and its start stays end-of-chain.
    if (lay.size == 0) continue;
    if (lay.size < kCfbMiniStreamCutoff) {
      lay.in_mini_stream = true;
      const std::uint32_t n = CeilDiv(lay.size, kCfbMiniSectorSize);
      for (std::uint32_t k = 0; k < n; ++k)
        lay.chain.push_back(mini_count + k);
      mini_count += n;
    } else {
      big_stream_sectors += CeilDiv(lay.size, ss);
    }
  }
  const std::uint64_t mini_stream_size = std::uint64_t{mini_count} * kCfbMiniSectorSize;
  // With five entries in version 3: 5 × 128 = 640 bytes, which needs 2 directory sectors.
  const std::uint32_t dir_sectors = CeilDiv(flat.size() * kDirEntrySize, ss);
  const std::uint32_t mini_fat_sectors = CeilDiv(std::uint64_t{mini_count} * 4, ss);
  const std::uint32_t mini_stream_sectors = CeilDiv(mini_stream_size, ss);
  const std::uint32_t other =
      dir_sectors + mini_fat_sectors + mini_stream_sectors + big_stream_sectors;

  // The FAT has to map its own sectors and the DIFAT's, so the counts are grown until they stop
  // changing. Because they only ever grow, the loop ends. Example in version 3 with other = 200:
  // the FAT needs 2 sectors, and 202 sectors still need only 2.
  std::uint32_t fat = 0;
  std::uint32_t difat = 0;
  for (;;) {
    const std::uint32_t total = other + fat + difat;
    const std::uint32_t need_fat = CeilDiv(total, per_sector) + options.extra_fat_sectors;
    // Each DIFAT sector holds per_sector − 1 FAT numbers; its last slot links to the next DIFAT
    // sector. In version 3, 110 FAT sectors need 1 DIFAT sector.
    const std::uint32_t need_difat =
        need_fat > kHeaderDifatCount ? CeilDiv(need_fat - kHeaderDifatCount, per_sector - 1) : 0;
    if (need_fat == fat && need_difat == difat) break;
    fat = std::max(fat, need_fat);
    difat = std::max(difat, need_difat);
  }

  // Sectors are numbered in file order: FAT, DIFAT, directory, mini FAT, mini stream, then the
  // large streams in id order, each in one contiguous run.
  std::uint32_t next = 0;
  auto take = [&](std::uint32_t n, std::vector<std::uint32_t>& into) {
    for (std::uint32_t k = 0; k < n; ++k)
      into.push_back(next++);
  };
  take(fat, image.fat_sectors);
  take(difat, image.difat_sectors);
  take(dir_sectors, image.directory_sectors);
  take(mini_fat_sectors, image.mini_fat_sectors);
  take(mini_stream_sectors, image.mini_stream_sectors);
  for (CfbEntryLayout& lay : image.entries) {
    if (lay.is_storage || lay.in_mini_stream || lay.size == 0) continue;
    take(CeilDiv(lay.size, ss), lay.chain);
  }
  const std::uint32_t total_sectors = next;

  // One extra sector-sized block holds the header, so sector n starts at (n + 1) × ss. In version
  // 4, the header's unused bytes stay zero.
  image.bytes.assign(std::size_t{ss} * (total_sectors + 1), 0);
  std::vector<std::uint8_t>& out = image.bytes;

  // Header.
  static constexpr std::array<std::uint8_t, 8> kSignature{0xD0, 0xCF, 0x11, 0xE0,
                                                          0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(kSignature.begin(), kSignature.end(), out.begin());
  PutU16(out, 24, 0x003E);
  PutU16(out, 26, static_cast<std::uint16_t>(options.version));
  PutU16(out, 28, 0xFFFE);
  // This value is the base-2 exponent of the sector size: 2^9 = 512 and 2^12 = 4096, matching
  // `ss`.
  PutU16(out, 30, options.version == 3 ? 9 : 12);
  PutU16(out, 32, 6);
  // This field is left 0 for version 3 and holds the directory sector count for version 4.
  PutU32(out, 40, options.version == 3 ? 0 : dir_sectors);
  PutU32(out, 44, fat);
  PutU32(out, 48,
         image.directory_sectors.empty() ? kCfbEndOfChain : image.directory_sectors.front());
  PutU32(out, 56, kCfbMiniStreamCutoff);
  PutU32(out, 60, image.mini_fat_sectors.empty() ? kCfbEndOfChain : image.mini_fat_sectors.front());
  PutU32(out, 64, mini_fat_sectors);
  PutU32(out, 68, image.difat_sectors.empty() ? kCfbEndOfChain : image.difat_sectors.front());
  PutU32(out, 72, difat);
  // Slots beyond `fat` are marked free.
  for (std::uint32_t k = 0; k < kHeaderDifatCount; ++k)
    PutU32(out, 76 + 4 * k, k < fat ? image.fat_sectors[k] : kCfbFreeSect);

  // DIFAT sectors: the FAT sector numbers past the first 109, then the next DIFAT sector.
  for (std::uint32_t d = 0; d < difat; ++d) {
    const std::size_t base = image.SectorOffset(image.difat_sectors[d]);
    for (std::uint32_t k = 0; k + 1 < per_sector; ++k) {
      // The FAT numbers already in the header are skipped. DIFAT sector d then continues from
      // index 109 + d × (per_sector − 1).
      const std::uint32_t index = kHeaderDifatCount + d * (per_sector - 1) + k;
      PutU32(out, base + 4 * k, index < fat ? image.fat_sectors[index] : kCfbFreeSect);
    }
    PutU32(out, base + 4 * (per_sector - 1),
           d + 1 < difat ? image.difat_sectors[d + 1] : kCfbEndOfChain);
  }

  // FAT.
  for (std::uint32_t s = 0; s < fat * per_sector; ++s)
    image.SetFatEntry(s, kCfbFreeSect);
  // Links each sector of a chain to the next one and ends the last with end-of-chain. The chains
  // are contiguous, so 5, 6, 7 gives 5→6, 6→7, 7→end.
  auto chain_fat = [&](const std::vector<std::uint32_t>& chain) {
    for (std::size_t k = 0; k < chain.size(); ++k)
      image.SetFatEntry(chain[k], k + 1 < chain.size() ? chain[k + 1] : kCfbEndOfChain);
  };
  // FAT and DIFAT sectors are marked with their own special values rather than chained.
  for (std::uint32_t s : image.fat_sectors)
    image.SetFatEntry(s, kCfbFatSect);
  for (std::uint32_t s : image.difat_sectors)
    image.SetFatEntry(s, kCfbDifSect);
  chain_fat(image.directory_sectors);
  chain_fat(image.mini_fat_sectors);
  chain_fat(image.mini_stream_sectors);

  // Mini FAT: every unused slot of its last sector is free.
  for (std::uint32_t k = 0; k < mini_fat_sectors * per_sector; ++k)
    image.SetMiniFatEntry(k, kCfbFreeSect);

  for (std::uint32_t id = 0; id < flat.size(); ++id) {
    CfbEntryLayout& lay = image.entries[id];
    if (lay.is_storage || lay.size == 0) continue;
    const std::vector<std::uint8_t>& data = flat[id].source->data;
    // The start sector is the first sector of the stream's own chain, in mini sectors when it
    // lives in the mini stream.
    flat[id].start = lay.chain.front();
    if (lay.in_mini_stream) {
      for (std::size_t k = 0; k < lay.chain.size(); ++k) {
        image.SetMiniFatEntry(lay.chain[k],
                              k + 1 < lay.chain.size() ? lay.chain[k + 1] : kCfbEndOfChain);
        const std::size_t from = k * kCfbMiniSectorSize;
        // The last sector takes only the remaining bytes. Its tail stays zero from the zero-filled
        // image.
        const std::size_t n = std::min<std::size_t>(kCfbMiniSectorSize, data.size() - from);
        std::copy_n(
            data.begin() + static_cast<std::ptrdiff_t>(from), n,
            out.begin() + static_cast<std::ptrdiff_t>(image.MiniSectorOffset(lay.chain[k])));
      }
    } else {
      chain_fat(lay.chain);
      for (std::size_t k = 0; k < lay.chain.size(); ++k) {
        const std::size_t from = k * ss;
        const std::size_t n = std::min<std::size_t>(ss, data.size() - from);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(from), n,
                    out.begin() + static_cast<std::ptrdiff_t>(image.SectorOffset(lay.chain[k])));
      }
    }
  }

  // Root entry: its stream is the mini stream.
  image.entries[0].size = mini_stream_size;
  // The root's chain is the mini stream itself, in ordinary sectors, which is what LoopChain and
  // EndChainInZero act on for the root path "".
  image.entries[0].chain = image.mini_stream_sectors;
  flat[0].start =
      image.mini_stream_sectors.empty() ? kCfbEndOfChain : image.mini_stream_sectors.front();

  // Directory. Unused slots of the last sector are empty entries with no links.
  const auto slots = static_cast<std::uint32_t>(dir_sectors * (ss / kDirEntrySize));
  // Every slot of the directory's last sector is written, including slots past the real entries.
  for (std::uint32_t id = 0; id < slots; ++id) {
    const std::size_t at = image.DirectoryEntryOffset(id);
    // Unused slots get no-stream links. Their names, type and sizes stay zero.
    if (id >= flat.size()) {
      PutU32(out, at + 68, kCfbNoStream);
      PutU32(out, at + 72, kCfbNoStream);
      PutU32(out, at + 76, kCfbNoStream);
      continue;
    }
    const FlatEntry& f = flat[id];
    for (std::size_t k = 0; k < f.name.size(); ++k)
      PutU16(out, at + 2 * k, f.name[k]);
    // The length is in bytes and includes the terminator: "Root Entry" is 10 units, giving 22.
    PutU16(out, at + 64, static_cast<std::uint16_t>((f.name.size() + 1) * 2));
    // Object type: 5 for the root, 1 for a storage, 2 for a stream.
    out[at + 66] = id == 0 ? 5 : (f.source->is_storage ? 1 : 2);
    // Colour byte: 0 for red, 1 for black.
    out[at + 67] = f.red ? 0 : 1;
    PutU32(out, at + 68, f.left);
    PutU32(out, at + 72, f.right);
    PutU32(out, at + 76, f.child);
    // The root records the mini stream's start and size. Storages record zeros.
    const bool stream_like = id == 0 || !f.source->is_storage;
    PutU32(out, at + 116, stream_like ? f.start : 0);
    PutU64(out, at + 120, stream_like ? image.entries[id].size : 0);
  }
  return image;
}

// Uses default options apart from the version, and returns only the bytes.
std::vector<std::uint8_t> WriteCompoundFile(const CfbEntry& root, int version) {
  CfbWriteOptions options;
  options.version = version;
  return WriteCompoundFileImage(root, options).bytes;
}

// Linear search by path. Throws std::out_of_range when no entry matches.
const CfbEntryLayout& CompoundFileImage::Entry(std::string_view path) const {
  for (const CfbEntryLayout& e : entries) {
    if (e.path == path) return e;
  }
  throw std::out_of_range("no compound file entry " + std::string(path));
}

// The +1 skips the header block, so sector 0 of a version 3 file starts at byte 512.
std::size_t CompoundFileImage::SectorOffset(std::uint32_t sector) const {
  return (std::size_t{sector} + 1) * sector_size;
}

// Finds the mini sector's byte offset inside the mini stream, then locates the containing ordinary
// sector through mini_stream_sectors. at() throws when the mini sector lies past the mini stream.
std::size_t CompoundFileImage::MiniSectorOffset(std::uint32_t mini_sector) const {
  const std::size_t byte = std::size_t{mini_sector} * kCfbMiniSectorSize;
  return SectorOffset(mini_stream_sectors.at(byte / sector_size)) + byte % sector_size;
}

// In version 3, id 5 falls in directory sector index 1, slot 1, so the offset is that sector's
// start plus 128.
std::size_t CompoundFileImage::DirectoryEntryOffset(std::uint32_t id) const {
  const std::size_t per = sector_size / kDirEntrySize;
  return SectorOffset(directory_sectors.at(id / per)) + (id % per) * kDirEntrySize;
}

std::uint32_t CompoundFileImage::FatEntry(std::uint32_t sector) const {
  const std::uint32_t per = sector_size / 4;
  return ReadU32(SectorOffset(fat_sectors.at(sector / per)) + 4 * (sector % per));
}

// The FAT sector is found through fat_sectors. at() throws when the sector lies beyond what the
// FAT covers.
void CompoundFileImage::SetFatEntry(std::uint32_t sector, std::uint32_t value) {
  const std::uint32_t per = sector_size / 4;
  WriteU32(SectorOffset(fat_sectors.at(sector / per)) + 4 * (sector % per), value);
}

std::uint32_t CompoundFileImage::MiniFatEntry(std::uint32_t mini_sector) const {
  const std::uint32_t per = sector_size / 4;
  return ReadU32(SectorOffset(mini_fat_sectors.at(mini_sector / per)) + 4 * (mini_sector % per));
}

void CompoundFileImage::SetMiniFatEntry(std::uint32_t mini_sector, std::uint32_t value) {
  const std::uint32_t per = sector_size / 4;
  WriteU32(SectorOffset(mini_fat_sectors.at(mini_sector / per)) + 4 * (mini_sector % per), value);
}

// Reads little-endian, starting from the highest byte. bytes.at throws when the read would go past
// the end.
std::uint32_t CompoundFileImage::ReadU32(std::size_t offset) const {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | bytes.at(offset + static_cast<std::size_t>(i));
  return v;
}

void CompoundFileImage::WriteU32(std::size_t offset, std::uint32_t value) {
  if (offset + 4 > bytes.size()) throw std::out_of_range("compound file write past the end");
  PutU32(bytes, offset, value);
}

void CompoundFileImage::WriteU64(std::size_t offset, std::uint64_t value) {
  if (offset + 8 > bytes.size()) throw std::out_of_range("compound file write past the end");
  PutU64(bytes, offset, value);
}

// Only shortens the image; a larger size leaves it unchanged.
void CompoundFileImage::Truncate(std::size_t size) {
  if (size < bytes.size()) bytes.resize(size);
}

// Points the chain's last link back to its first, turning the chain into a cycle. This uses the
// mini FAT for mini-stream entries and the FAT otherwise.
void CompoundFileImage::LoopChain(std::string_view path) {
  const CfbEntryLayout& e = Entry(path);
  if (e.chain.empty()) throw std::invalid_argument("entry has no chain to loop");
  if (e.in_mini_stream)
    SetMiniFatEntry(e.chain.back(), e.chain.front());
  else
    SetFatEntry(e.chain.back(), e.chain.front());
}

// Points the first link at sector 0, so the chain ends early on a sector that is not its own. In
// the FAT, sector 0 is always the first FAT sector, because FAT sectors are numbered first and at
// least one is always needed. Requires two or more links so that the chain is actually shortened.
void CompoundFileImage::EndChainInZero(std::string_view path) {
  const CfbEntryLayout& e = Entry(path);
  if (e.chain.size() < 2) throw std::invalid_argument("chain too short to end early");
  if (e.in_mini_stream)
    SetMiniFatEntry(e.chain.front(), 0);
  else
    SetFatEntry(e.chain.front(), 0);
}

// Rewrites only the directory's size field at offset 120. The data and chain stay as they were
// written.
void CompoundFileImage::SetDeclaredSize(std::string_view path, std::uint64_t size) {
  WriteU64(DirectoryEntryOffset(Entry(path).id) + 120, size);
}

// Rewrites only the directory's start sector field at offset 116.
void CompoundFileImage::SetStartSector(std::string_view path, std::uint32_t sector) {
  WriteU32(DirectoryEntryOffset(Entry(path).id) + 116, sector);
}

// Sets the storage's child link at offset 76 to the entry's id. The entry keeps its place in its
// own storage's tree, so it can be reached from two places.
void CompoundFileImage::ReferenceTwice(std::string_view storage_path, std::string_view entry_path) {
  WriteU32(DirectoryEntryOffset(Entry(storage_path).id) + 76, Entry(entry_path).id);
}

// Sets the entry's left link at offset 68 to its own id.
void CompoundFileImage::SelfSibling(std::string_view path) {
  const std::uint32_t id = Entry(path).id;
  WriteU32(DirectoryEntryOffset(id) + 68, id);
}

}  // namespace qm::testing
