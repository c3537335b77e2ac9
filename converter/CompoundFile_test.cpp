// Compound-file reader: files of both versions read back exactly; damaged files end in a
// ConvertError (or, where reading stays well defined, are read leniently) and never crash.
#include "converter/CompoundFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "converter/ConvertError.h"
#include "msgwriter/CompoundFileWriter.h"

namespace qm {
namespace {

using testing::CfbEntry;
using testing::CompoundFileImage;

// Deterministic bytes for a stream: seed + i*31 alone repeats every 256 bytes, so the i/251 term
// shifts the pattern, e.g. byte 256 is seed+1 rather than seed. A read from an offset 256 bytes
// off therefore no longer matches.
std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i)
    v[i] = static_cast<std::uint8_t>(seed + i * 31 + i / 251);
  return v;
}

// A tree with small (mini stream) and large streams, a nested storage and a non-ASCII name.
CfbEntry SampleTree() {
  CfbEntry root;
  root.is_storage = true;
  root.AddStream("small", Pattern(100, 1));
  root.AddStream("large", Pattern(10000, 2));
  // 4096 is the compound-file cutoff for the small-stream area, so this stream sits exactly on the
  // boundary and must come from regular sectors.
  root.AddStream("exactly4096", Pattern(4096, 3));
  // A zero-size stream must read back as an empty vector.
  root.AddStream("empty", {});
  CfbEntry& sub = root.AddStorage("sub");
  sub.AddStream("inner", Pattern(700, 4));
  sub.AddStorage("deeper").AddStream("leaf", Pattern(5000, 5));
  // The name is written here in UTF-8, the form CfbNode::name holds, so the reader's conversion is
  // checked byte for byte.
  root.AddStream("Grüße", Pattern(3, 6));
  return root;
}

// Every stream by path, read through the reader under test.
std::map<std::string, std::vector<std::uint8_t>> ReadAll(const CompoundFile& cf) {
  std::map<std::string, std::vector<std::uint8_t>> out;
  // std::function lets the lambda call itself. Storages add a "/" to the path and are not entries
  // in the map themselves.
  std::function<void(std::size_t, const std::string&)> visit = [&](std::size_t n,
                                                                   const std::string& prefix) {
    for (std::size_t c : cf.Node(n).children) {
      const CfbNode& node = cf.Node(c);
      const std::string path = prefix + node.name;
      if (node.is_storage) {
        visit(c, path + "/");
      } else {
        // Each stream is read through ReadStream, so a damaged chain anywhere surfaces as a throw
        // out of ReadAll.
        out[path] = cf.ReadStream(c);
      }
    }
  };
  visit(CompoundFile::kRootNode, "");
  return out;
}

// Returns the ConvertError message, or "" when nothing was thrown. Any other exception escapes and
// fails the test.
std::string FailureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ConvertError& e) {
    return e.what();
  }
  return "";
}

TEST(CompoundFile, ReadsBothVersionsExactly) {
  for (int version : {3, 4}) {
    const auto bytes = testing::WriteCompoundFile(SampleTree(), version);
    const auto cf = CompoundFile::Open(bytes);
    const auto streams = ReadAll(*cf);
    // Seven streams: small, large, exactly4096, empty and Grüße at the root, plus sub/inner and
    // sub/deeper/leaf.
    EXPECT_EQ(streams.size(), 7u);
    EXPECT_EQ(streams.at("small"), Pattern(100, 1)) << version;
    EXPECT_EQ(streams.at("large"), Pattern(10000, 2)) << version;
    EXPECT_EQ(streams.at("exactly4096"), Pattern(4096, 3)) << version;
    EXPECT_TRUE(streams.at("empty").empty());
    EXPECT_EQ(streams.at("sub/inner"), Pattern(700, 4));
    EXPECT_EQ(streams.at("sub/deeper/leaf"), Pattern(5000, 5));
    EXPECT_EQ(streams.at("Grüße"), Pattern(3, 6));
    EXPECT_EQ(cf->DuplicateReferences(), 0u);
  }
}

// Grüße has 7 UTF-8 bytes but 5 UTF-16 units. It sorts among the five-letter names (EMPTY < GRÜSSE
// < LARGE), so length is counted in UTF-16 units.
TEST(CompoundFile, ListsChildrenInDirectoryOrderAndFindsThemIgnoringCase) {
  const auto cf = CompoundFile::Open(testing::WriteCompoundFile(SampleTree()));
  std::vector<std::string> names;
  for (std::size_t c : cf->Node(CompoundFile::kRootNode).children)
    names.push_back(cf->Node(c).name);
  // Shorter names first, then by upper-cased name.
  EXPECT_EQ(names,
            (std::vector<std::string>{"sub", "empty", "Grüße", "large", "small", "exactly4096"}));
  EXPECT_TRUE(cf->FindChild(CompoundFile::kRootNode, "LARGE").has_value());
  EXPECT_FALSE(cf->FindChild(CompoundFile::kRootNode, "missing").has_value());
}

TEST(CompoundFile, ReadsTablesListedInDifatSectors) {
  testing::CfbWriteOptions options;
  options.extra_fat_sectors = 120;  // more than the header's 109 slots
  const auto image = testing::WriteCompoundFileImage(SampleTree(), options);
  ASSERT_FALSE(image.difat_sectors.empty());
  EXPECT_EQ(ReadAll(*CompoundFile::Open(image.bytes)).at("large"), Pattern(10000, 2));
}

TEST(CompoundFile, RefusesWhatIsNotACompoundFile) {
  const auto good = testing::WriteCompoundFile(SampleTree());
  auto bad_signature = good;
  bad_signature[0] = 'X';
  auto bad_shift = good;
  // Offset 0x1E holds the sector shift. 10 would mean 1024-byte sectors, which neither version
  // allows.
  bad_shift[0x1E] = 10;
  const std::vector<std::uint8_t> text = {'H', 'e', 'l', 'l', 'o'};
  // Five inputs, all expected to give the same not-a-compound-file message: plain text, nothing, a
  // bad signature, a bad shift, and one byte short of a full 512-byte header.
  for (const auto& bytes : {text, std::vector<std::uint8_t>(), bad_signature, bad_shift,
                            std::vector<std::uint8_t>(good.begin(), good.begin() + 511)})
    EXPECT_EQ(FailureOf([&] { CompoundFile::Open(bytes); }), kNotCompoundFileText);
}

// Damage that leaves nothing well defined to read fails with a reason naming the damage.
TEST(CompoundFile, DamagedFilesFailClearly) {
  // Each reason is a substring the message must contain. The empty reason matches any message, so
  // that case only requires a ConvertError.
  const struct {
    const char* name;
    std::function<void(CompoundFileImage&)> damage;
    const char* reason;
  } cases[] = {
      {"truncated inside a large stream",
       [](CompoundFileImage& im) { im.Truncate(im.SectorOffset(im.Entry("large").chain[1])); },
       "past the end of the file"},
      {"truncated to the header", [](CompoundFileImage& im) { im.Truncate(512); },
       "ends inside its header"},
      {"loop inside a large stream",
       [](CompoundFileImage& im) {
         const auto& chain = im.Entry("large").chain;
         // The third sector's FAT entry points back to the first sector, closing a cycle.
         im.SetFatEntry(chain[2], chain[0]);
       },
       "runs in a loop"},
      {"loop inside a small stream",
       [](CompoundFileImage& im) {
         const auto& chain = im.Entry("small").chain;
         // The small stream's first mini-FAT entry points to itself.
         im.SetMiniFatEntry(chain[0], chain[0]);
       },
       "runs in a loop"},
      {"chain ends in sector 0 (a table sector)",
       [](CompoundFileImage& im) { im.EndChainInZero("large"); }, "sector table"},
      {"size larger than the file",
       [](CompoundFileImage& im) { im.SetDeclaredSize("large", 0xFFFFFF00u); },
       "larger than the file"},
      {"start past the end", [](CompoundFileImage& im) { im.SetStartSector("large", 100000); },
       "past the end of the file"},
      {"small stream outside the small-stream area",
       [](CompoundFileImage& im) { im.SetStartSector("small", 100000); },
       "outside the small-stream area"},
      {"billion table sectors declared",
       [](CompoundFileImage& im) { im.WriteU32(0x2C, 1000000000u); }, "more table sectors"},
      {"directory chain loops",
       [](CompoundFileImage& im) {
         const auto& dir = im.directory_sectors;
         im.SetFatEntry(dir.back(), dir.front());
       },
       "runs in a loop"},
      {"table index loops",
       [](CompoundFileImage& im) {
         // Declares 50 FAT sectors beyond those listed in the header, so the reader must follow
         // the DIFAT chain.
         im.WriteU32(0x2C, static_cast<std::uint32_t>(im.fat_sectors.size() + 50));
         im.WriteU32(0x44, im.difat_sectors.front());
         // The last 4 bytes of the final DIFAT sector are its next-sector link. Pointing it at the
         // first DIFAT sector makes the table index loop.
         im.WriteU32(im.SectorOffset(im.difat_sectors.back()) + im.sector_size - 4,
                     im.difat_sectors.front());
       },
       ""},
  };
  for (const auto& c : cases) {
    testing::CfbWriteOptions options;
    // Every case uses the DIFAT layout so that the table-index case has DIFAT sectors to damage.
    options.extra_fat_sectors = 120;
    auto image = testing::WriteCompoundFileImage(SampleTree(), options);
    c.damage(image);
    const std::string failure = FailureOf([&] { ReadAll(*CompoundFile::Open(image.bytes)); });
    EXPECT_NE(failure, "") << c.name;
    EXPECT_NE(failure.find(c.reason), std::string::npos) << c.name << ": " << failure;
  }
}

// Damage real files carry and that Outlook reads past: the data stays well defined.
TEST(CompoundFile, ReadsLenientlyWhereTheDataIsStillDefined) {
  auto image = testing::WriteCompoundFileImage(SampleTree());
  // Reading stops once the declared size is reached, so the loop is never entered.
  image.LoopChain("large");      // the loop starts after the last needed sector
  image.WriteU32(0x18, 0x1234);  // minor version: ignored
  image.bytes[0x34] = 7;         // transaction signature: ignored
  // Only the low 32 bits (100) count in version 3.
  image.SetDeclaredSize("small", (1ull << 40) | 100);  // version 3 ignores the high half
  image.SelfSibling("sub/inner");
  image.ReferenceTwice("sub/deeper", "sub/inner");
  const auto cf = CompoundFile::Open(image.bytes);
  const auto streams = ReadAll(*cf);
  EXPECT_EQ(streams.at("large"), Pattern(10000, 2));
  EXPECT_EQ(streams.at("small"), Pattern(100, 1));
  EXPECT_EQ(streams.at("sub/inner"), Pattern(700, 4));
  EXPECT_EQ(streams.count("sub/deeper/inner"), 0u);  // the second reference is ignored
  // At least two: the self-sibling and the second reference to sub/inner.
  EXPECT_GE(cf->DuplicateReferences(), 2u);
}

TEST(CompoundFile, RefusesStoragesNestedBeyondTheLimit) {
  CfbEntry root;
  root.is_storage = true;
  CfbEntry* at = &root;
  // This nests kMaxStorageDepth + 2 storages below the root, past the limit.
  for (std::size_t i = 0; i < CompoundFile::kMaxStorageDepth + 2; ++i)
    at = &at->AddStorage("s");
  at->AddStream("x", {1});
  EXPECT_NE(FailureOf([&] {
              CompoundFile::Open(testing::WriteCompoundFile(root));
            }).find("nested too deeply"),
            std::string::npos);
}

// Byte flips anywhere in a file: the reader may fail, but only with a ConvertError.
TEST(CompoundFile, SurvivesRandomDamage) {
  const auto good = testing::WriteCompoundFile(SampleTree());
  // A linear congruential generator with a fixed seed, so every run flips the same bytes.
  std::uint32_t x = 12345;
  for (int round = 0; round < 3000; ++round) {
    auto bytes = good;
    // Each round flips 1 to 4 bytes, cycling with the round number.
    for (int k = 0; k < 1 + round % 4; ++k) {
      x = x * 1664525u + 1013904223u;
      // Shifting right by 8 drops the low bits, which cycle quickly in a power-of-two modulus
      // generator.
      const std::size_t at = (x >> 8) % bytes.size();
      x = x * 1664525u + 1013904223u;
      bytes[at] = static_cast<std::uint8_t>(x >> 24);
    }
    // A ConvertError is accepted. Any other exception or a crash fails the test.
    try {
      ReadAll(*CompoundFile::Open(bytes));
    } catch (const ConvertError&) {
    }
  }
}

}  // namespace
}  // namespace qm
