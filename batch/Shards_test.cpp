// Splitting a list by size: every message in exactly one share, shares balanced by bytes,
// the same split wherever and whenever it is made; the --shard forms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

#include "batch/Shards.h"

namespace qm::batch {
namespace {

using ::testing::ElementsAre;

TEST(Shards, SizesAreBalancedLargestFirstAndTiesGoInListOrder) {
  struct Case {
    std::vector<std::uint64_t> sizes;
    std::size_t count;
    std::vector<std::size_t> shards;
  };
  const std::uint64_t k = kCostPerMessageBytes;
  const Case cases[] = {
      // One large message has a shard of its own; the small ones share the others.
      {{k, 50 * k, k, k, k}, 2, {1, 0, 1, 1, 1}},
      // Equal sizes: dealt round in list order.
      {{0, 0, 0, 0, 0}, 3, {0, 1, 2, 0, 1}},
      // More shards than messages: the last shards get nothing.
      {{5, 9}, 4, {1, 0}},
      {{5, 9, 7}, 1, {0, 0, 0}},
      {{}, 3, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AssignShards(c.sizes, c.count), c.shards);
}

TEST(Shards, ManyMessagesSplitIntoSharesOfNearlyEqualBytes) {
  std::vector<std::uint64_t> sizes;
  for (std::uint64_t i = 0; i < 10000; ++i)
    sizes.push_back((i * 7919) % 250000 + (i % 97 == 0 ? 5000000 : 0));
  for (const std::size_t count : {2u, 3u, 7u, 64u}) {
    const std::vector<std::size_t> shard_of = AssignShards(sizes, count);
    std::vector<std::uint64_t> load(count, 0);
    for (std::size_t i = 0; i < sizes.size(); ++i)
      load[shard_of[i]] += sizes[i] + kCostPerMessageBytes;
    const auto [least, most] = std::minmax_element(load.begin(), load.end());
    // Greedy largest-first ends within one (small) message of the best.
    EXPECT_LE(*most - *least, 250000 + kCostPerMessageBytes) << count;
    EXPECT_EQ(AssignShards(sizes, count), shard_of);  // the same split every time
  }
}

TEST(Shards, TheFormsOfTheOption) {
  std::string error;
  auto parsed = ParseShard("2/5", error);
  ASSERT_TRUE(parsed);
  EXPECT_FALSE(parsed->from_environment);
  EXPECT_EQ(ShardName(parsed->shard), "2/5");
  parsed = ParseShard("env/8", error);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->from_environment);
  EXPECT_EQ(parsed->count, 8u);
  for (const char* bad : {"5/5", "0/0", "1", "/3", "1/", "x/3", "1/3/4", " 1/3", "env/0", "envy"}) {
    error.clear();
    EXPECT_FALSE(ParseShard(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(Shards, TheJobKeyIsTheSameForEveryTaskOfOneCommandLine) {
  const std::string key = JobKey(std::nullopt, 4, "/out", {"/b", "/a"});
  EXPECT_EQ(JobKey(std::nullopt, 4, "/out", {"/a", "/b"}), key);
  EXPECT_NE(JobKey(std::nullopt, 3, "/out", {"/a", "/b"}), key);
  EXPECT_NE(JobKey(std::nullopt, 4, "/other", {"/a", "/b"}), key);
  EXPECT_NE(JobKey(std::nullopt, 4, "/out", {"/a", "/c"}), key);
  EXPECT_NE(JobKey(std::nullopt, 4, "/out", {"/ab"}), JobKey(std::nullopt, 4, "/out", {"/a", "b"}));
  EXPECT_EQ(key.rfind("shards-4-", 0), 0u);
  EXPECT_EQ(JobKey(std::string("7001"), 4, "/out", {"/a"}), "7001");
}

}  // namespace
}  // namespace qm::batch
