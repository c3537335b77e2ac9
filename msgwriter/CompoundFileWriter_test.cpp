// Tests of the fixture compound-file writer, read back by a small independent walker that
// checks the header, the FAT and DIFAT, the mini stream and the directory's red-black trees.
#include "msgwriter/CompoundFileWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace qm::testing {
namespace {

// Reads a written file back without the writer's help. The constructor reads the header, then
// collects the FAT sector numbers: first from the header's 109 slots, then from the DIFAT chain.
// From those it builds the FAT, and then follows the directory, the mini FAT and the mini stream
// in that order. Streams() walks the directory trees afterwards.
class Walker {
 public:
  explicit Walker(const std::vector<std::uint8_t>& bytes) : b_(bytes) {
    // The sector shift at offset 30 gives the sector size: 9 gives 512 bytes and 12 gives 4096.
    ss_ = 1u << U16(30);
    // The header's count of FAT sectors stops both loops below, so unused slots and the padding in
    // the last DIFAT sector are never read as sectors.
    const std::uint32_t fat_count = U32(44);
    std::vector<std::uint32_t> fat_sectors;
    for (std::uint32_t k = 0; k < 109 && fat_sectors.size() < fat_count; ++k)
      fat_sectors.push_back(U32(76 + 4 * k));
    // The DIFAT chain starts at header offset 68. Each DIFAT sector holds ss_/4 - 1 FAT sector
    // numbers (127 for 512 bytes), and its last four bytes name the next DIFAT sector. The guard
    // caps the walk at 1000 sectors, so a looping chain cannot hang the test.
    std::uint32_t difat = U32(68);
    for (std::uint32_t guard = 0; difat != kCfbEndOfChain && guard < 1000; ++guard) {
      for (std::uint32_t k = 0; k + 1 < ss_ / 4 && fat_sectors.size() < fat_count; ++k)
        fat_sectors.push_back(U32(Off(difat) + 4 * k));
      difat = U32(Off(difat) + ss_ - 4);
    }
    // The FAT is every entry of every FAT sector in order, so fat_[n] is the sector that follows
    // sector n.
    for (std::uint32_t s : fat_sectors)
      for (std::uint32_t k = 0; k < ss_ / 4; ++k)
        fat_.push_back(U32(Off(s) + 4 * k));
    // The directory chain starts at header offset 48 and the mini FAT chain at offset 60. Both are
    // read as regular sectors.
    dir_ = Chain(U32(48), false);
    const std::vector<std::uint8_t> mini_fat = ReadChain(Chain(U32(60), false), false);
    for (std::size_t k = 0; k + 4 <= mini_fat.size(); k += 4)
      mini_fat_.push_back(Get32(mini_fat, k));
    const std::vector<std::uint8_t> dir = ReadChain(dir_, false);
    for (std::size_t at = 0; at + 128 <= dir.size(); at += 128) {
      Entry e;
      // The name length at byte 64 counts the terminating null, so the loop stops one unit early.
      // For example, 22 bytes give 10 characters.
      const std::uint16_t name_bytes =
          static_cast<std::uint16_t>(dir[at + 64] | (dir[at + 65] << 8));
      for (std::size_t k = 0; k + 2 < name_bytes; k += 2)
        e.name.push_back(static_cast<char16_t>(dir[at + k] | (dir[at + k + 1] << 8)));
      // Each entry holds the type at 66, the color at 67 (1 is black), the left, right and child
      // ids at 68, 72 and 76, the start sector at 116 and the low 32 bits of the size at 120.
      e.type = dir[at + 66];
      e.black = dir[at + 67] == 1;
      e.left = Get32(dir, at + 68);
      e.right = Get32(dir, at + 72);
      e.child = Get32(dir, at + 76);
      e.start = Get32(dir, at + 116);
      e.size = Get32(dir, at + 120);
      entries_.push_back(e);
    }
    // The mini stream is the root entry's chain of regular sectors. It has to be filled here,
    // before any ReadChain call with mini set to true indexes into it.
    mini_stream_ = ReadChain(Chain(entries_.at(0).start, false), false);
  }

  std::uint32_t U32(std::size_t at) const { return Get32(b_, at); }
  std::uint16_t U16(std::size_t at) const {
    return static_cast<std::uint16_t>(b_.at(at) | (b_.at(at + 1) << 8));
  }

  // Every stream of the file by path, with a check of each storage's sibling tree.
  std::map<std::string, std::vector<std::uint8_t>> Streams() {
    std::map<std::string, std::vector<std::uint8_t>> out;
    // The root's child is the top of its sibling tree. Paths below the root start without a
    // leading '/'.
    Visit(entries_.at(0).child, "", out);
    return out;
  }

 private:
  struct Entry {
    std::u16string name;
    std::uint8_t type = 0;
    bool black = false;
    std::uint32_t left = 0, right = 0, child = 0, start = 0, size = 0;
  };

  // Little-endian. The top byte is widened first so the shift by 24 cannot go through a signed
  // int.
  static std::uint32_t Get32(const std::vector<std::uint8_t>& v, std::size_t at) {
    return v.at(at) | (v.at(at + 1) << 8) | (v.at(at + 2) << 16) |
           (static_cast<std::uint32_t>(v.at(at + 3)) << 24);
  }
  // Sector n starts one sector size past the file start, because the header fills the first 512 or
  // 4096 bytes. For example, in version 4, sector 0 starts at byte 4096.
  std::size_t Off(std::uint32_t sector) const { return (std::size_t{sector} + 1) * ss_; }
  // Follows the table until ENDOFCHAIN. A chain without a repeat cannot be longer than the table,
  // so a longer one is reported as a loop and the walk stops. A start of ENDOFCHAIN gives an empty
  // chain.
  std::vector<std::uint32_t> Chain(std::uint32_t start, bool mini) const {
    std::vector<std::uint32_t> chain;
    const std::vector<std::uint32_t>& table = mini ? mini_fat_ : fat_;
    while (start != kCfbEndOfChain) {
      chain.push_back(start);
      EXPECT_LT(chain.size(), table.size() + 1) << "chain loops";
      if (chain.size() > table.size()) break;
      start = table.at(start);
    }
    return chain;
  }
  // Whole sectors or mini sectors are joined. The caller trims the result to the declared size.
  std::vector<std::uint8_t> ReadChain(const std::vector<std::uint32_t>& chain, bool mini) const {
    std::vector<std::uint8_t> out;
    for (std::uint32_t s : chain) {
      if (mini) {
        // Mini sector s is bytes s*64 up to (s+1)*64 of the mini stream.
        out.insert(out.end(), mini_stream_.begin() + s * 64, mini_stream_.begin() + (s + 1) * 64);
      } else {
        out.insert(out.end(), b_.begin() + static_cast<std::ptrdiff_t>(Off(s)),
                   b_.begin() + static_cast<std::ptrdiff_t>(Off(s) + ss_));
      }
    }
    return out;
  }
  // In-order walk; returns the black height, checks order and the red rule.
  int CheckTree(std::uint32_t id, const std::u16string*& last, bool parent_red,
                std::vector<std::uint32_t>& ids) {
    if (id == kCfbNoStream) return 1;
    const Entry& e = entries_.at(id);
    EXPECT_FALSE(parent_red && !e.black) << "red child of a red node";
    const int lh = CheckTree(e.left, last, !e.black, ids);
    if (last) {
      EXPECT_TRUE(CfbNameLess(*last, e.name)) << "siblings out of order";
    }
    last = &e.name;
    ids.push_back(id);
    const int rh = CheckTree(e.right, last, !e.black, ids);
    EXPECT_EQ(lh, rh) << "unequal black heights";
    return lh + (e.black ? 1 : 0);
  }
  // Checks that each sibling tree's root is black. It then visits the siblings in name order,
  // descends into storages (type 1) with the joined path, and reads each stream.
  void Visit(std::uint32_t tree, const std::string& path,
             std::map<std::string, std::vector<std::uint8_t>>& out) {
    if (tree != kCfbNoStream) {
      EXPECT_TRUE(entries_.at(tree).black) << "tree root must be black";
    }
    const std::u16string* last = nullptr;
    std::vector<std::uint32_t> ids;
    CheckTree(tree, last, false, ids);
    for (std::uint32_t id : ids) {
      const Entry& e = entries_.at(id);
      // Each UTF-16 unit is narrowed to one char.
      std::string name(e.name.begin(), e.name.end());  // fixture names are ASCII
      const std::string full = path.empty() ? name : path + "/" + name;
      if (e.type == 1) {
        Visit(e.child, full, out);
      } else {
        // Streams under 4096 bytes live in the mini stream. A stream of exactly 4096 bytes uses
        // regular sectors, and SampleTree's sizes 4095 and 4096 sit on both sides of that line.
        const bool mini = e.size < kCfbMiniStreamCutoff;
        std::vector<std::uint8_t> data =
            e.size == 0 ? std::vector<std::uint8_t>{} : ReadChain(Chain(e.start, mini), mini);
        data.resize(e.size);
        out[full] = data;
      }
    }
  }

  // Holds a reference only, so the byte vector must outlive the Walker.
  const std::vector<std::uint8_t>& b_;
  std::uint32_t ss_ = 512;
  std::vector<std::uint32_t> fat_, mini_fat_, dir_;
  std::vector<Entry> entries_;
  std::vector<std::uint8_t> mini_stream_;
};

// Deterministic data. The i / 251 term shifts the values, so they do not simply repeat every 256
// bytes.
std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i)
    v[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  return v;
}

// Built by appending: GCC 12 warns falsely about "literal" + std::to_string(n) at -O3.
std::string Numbered(std::string prefix, std::size_t n) {
  prefix += std::to_string(n);
  return prefix;
}

// The root's stream sizes straddle the 64-byte mini sector, the 4096-byte cutoff, and a size
// spanning several regular sectors. The 23 sub-storage streams give a larger sibling tree with
// names of lengths 2 to 7. "Empty" is a storage without children.
CfbEntry SampleTree() {
  CfbEntry root;
  root.is_storage = true;
  for (std::size_t n : {0, 1, 63, 64, 65, 4095, 4096, 10000})
    root.AddStream(Numbered("s", n), Pattern(n, 3));
  CfbEntry& sub = root.AddStorage("__recip_version1.0_#00000000");
  for (int i = 0; i < 23; ++i)
    sub.AddStream(Numbered(std::string(static_cast<std::size_t>(1 + i % 5), 'a'),
                           static_cast<std::size_t>(i)),
                  Pattern(100, static_cast<std::uint8_t>(i)));
  sub.AddStorage("Empty");
  return root;
}

TEST(CompoundFileWriter, BothVersionsReadBackWithValidTrees) {
  for (int version : {3, 4}) {
    const CfbEntry root = SampleTree();
    const std::vector<std::uint8_t> bytes = WriteCompoundFile(root, version);
    Walker w(bytes);
    // The signature's two words are at 0 and 4, the major version is at 26, and the sector shift
    // is at 30. The file must be a whole number of sectors.
    EXPECT_EQ(w.U32(0), 0xE011CFD0u);
    EXPECT_EQ(w.U32(4), 0xE11AB1A1u);
    EXPECT_EQ(w.U16(26), version);
    EXPECT_EQ(w.U16(30), version == 3 ? 9 : 12);
    EXPECT_EQ(bytes.size() % (version == 3 ? 512 : 4096), 0u);
    const auto streams = w.Streams();
    // 8 streams at the root plus 23 in the sub-storage. Storages are not counted.
    EXPECT_EQ(streams.size(), 8u + 23u);
    for (std::size_t n : {0, 1, 63, 64, 65, 4095, 4096, 10000})
      EXPECT_EQ(streams.at(Numbered("s", n)), Pattern(n, 3))
          << "version " << version << " size " << n;
    EXPECT_EQ(streams.at("__recip_version1.0_#00000000/aaa22"), Pattern(100, 22));
  }
}

TEST(CompoundFileWriter, EveryTreeSizeIsAValidRedBlackTree) {
  // Every count from 1 to 40 gives a different tree shape. Since 37 and 101 share no factor, i *
  // 37 % 101 gives 40 distinct names, and it adds them out of directory order.
  for (int n = 1; n <= 40; ++n) {
    CfbEntry root;
    root.is_storage = true;
    for (int i = 0; i < n; ++i)
      root.AddStream(Numbered("n", static_cast<std::size_t>(i * 37 % 101)), {1});
    const std::vector<std::uint8_t> bytes = WriteCompoundFile(root);
    Walker w(bytes);
    EXPECT_EQ(w.Streams().size(), static_cast<std::size_t>(n));
  }
}

TEST(CompoundFileWriter, ManyFatSectorsGoThroughDifat) {
  CfbEntry root;
  root.is_storage = true;
  // 7,500,000 bytes fill 14,649 sectors of 512 bytes. At 128 entries per FAT sector, that needs at
  // least 115 FAT sectors.
  root.AddStream("big", Pattern(7'500'000, 1));  // needs more than 109 FAT sectors of 512 bytes
  root.AddStream("small", Pattern(300, 2));
  const CompoundFileImage image = WriteCompoundFileImage(root);
  ASSERT_GT(image.fat_sectors.size(), 109u);
  EXPECT_FALSE(image.difat_sectors.empty());
  Walker w(image.bytes);
  const auto streams = w.Streams();
  EXPECT_EQ(streams.at("big"), Pattern(7'500'000, 1));
  EXPECT_EQ(streams.at("small"), Pattern(300, 2));

  CfbWriteOptions padded;
  // Pads the FAT past the header's 109 slots without large data.
  padded.extra_fat_sectors = 300;
  const CompoundFileImage small = WriteCompoundFileImage(SampleTree(), padded);
  EXPECT_GE(small.fat_sectors.size(), 300u);
  // This is the ceiling of the remaining FAT sectors over 127 per DIFAT sector. For example, 300
  // FAT sectors leave 191, and (191 + 126) / 127 = 2.
  EXPECT_EQ(small.difat_sectors.size(), (small.fat_sectors.size() - 109 + 126) / 127);
  Walker ws(small.bytes);
  EXPECT_EQ(ws.Streams().at("s10000"), Pattern(10000, 3));
}

TEST(CompoundFileWriter, NameOrderIsLengthThenCaseInsensitive) {
  // Length decides first, so "b" comes before "aa". Names of equal length compare without case, so
  // "ABC" and "abc" are equal and neither is less. The writer rejects two siblings that are equal
  // in this order with std::invalid_argument.
  EXPECT_TRUE(CfbNameLess(u"b", u"aa"));
  EXPECT_TRUE(CfbNameLess(u"a", u"B"));
  EXPECT_TRUE(CfbNameLess(u"B", u"c"));
  EXPECT_FALSE(CfbNameLess(u"ABC", u"abc"));
  EXPECT_FALSE(CfbNameLess(u"abc", u"ABC"));
  EXPECT_TRUE(CfbNameLess(u"\u00e4", u"\u00c5"));  // upper-cased: C4 < C5
  EXPECT_THROW(
      {
        CfbEntry root;
        root.is_storage = true;
        root.AddStream("Name", {});
        root.AddStream("NAME", {});
        WriteCompoundFile(root);
      },
      std::invalid_argument);
}

// s10000 has its chain in the FAT and s65 in the mini FAT, so LoopChain is checked in both tables.
TEST(CompoundFileWriter, DamageHelpersChangeWhatTheySay) {
  CompoundFileImage image = WriteCompoundFileImage(SampleTree());
  const CfbEntryLayout& big = image.Entry("s10000");
  const CfbEntryLayout& small = image.Entry("s65");
  ASSERT_FALSE(big.in_mini_stream);
  ASSERT_TRUE(small.in_mini_stream);

  image.LoopChain("s10000");
  EXPECT_EQ(image.FatEntry(big.chain.back()), big.chain.front());
  image.LoopChain("s65");
  EXPECT_EQ(image.MiniFatEntry(small.chain.back()), small.chain.front());
  image.EndChainInZero("s4096");
  // s4096 spans 8 sectors, and after the damage its first sector's FAT entry leads to sector 0.
  EXPECT_EQ(image.FatEntry(image.Entry("s4096").chain.front()), 0u);

  image.SetDeclaredSize("s1", 0xFFFFFFF0u);
  // Offset 120 in a directory entry is the low 32 bits of the size. Offset 76, used below, is the
  // child id.
  EXPECT_EQ(image.ReadU32(image.DirectoryEntryOffset(image.Entry("s1").id) + 120), 0xFFFFFFF0u);
  image.ReferenceTwice("__recip_version1.0_#00000000/Empty", "s63");
  EXPECT_EQ(
      image.ReadU32(
          image.DirectoryEntryOffset(image.Entry("__recip_version1.0_#00000000/Empty").id) + 76),
      image.Entry("s63").id);
  // Cuts the image to 1000 bytes, which is not a whole number of sectors.
  image.Truncate(1000);
  EXPECT_EQ(image.bytes.size(), 1000u);
}

}  // namespace
}  // namespace qm::testing
