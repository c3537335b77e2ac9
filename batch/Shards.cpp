// Splitting a job's list by size, and naming the job.
#include "batch/Shards.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <numeric>
#include <queue>
#include <tuple>

namespace qm::batch {

namespace {

// The largest count ParseShard accepts after the slash, so "0/1000001" is refused with the usual
// form message.
constexpr std::size_t kMaxShards = 1000000;

// Reads the whole text as an unsigned decimal: an empty text, a leading blank, a sign, trailing
// characters or a value too large for size_t all give nothing, so " 1" and "3/4" both fail.
std::optional<std::size_t> Number(std::string_view text) {
  std::size_t value = 0;
  const char* end = text.data() + text.size();
  auto [last, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || last != end) return std::nullopt;
  return value;
}

constexpr const char* kShardForm = "--shard takes I/N (I from 0 to N-1), env or env/N";

// An unset variable and a value that is not a whole decimal number both give nothing, so a garbled
// variable counts as absent.
std::optional<std::size_t> Variable(const Environment& environment, const std::string& name) {
  const std::optional<std::string> value = environment(name);
  if (!value) return std::nullopt;
  return Number(*value);
}

}  // namespace

// The text before the first slash is the index or "env", the text after it is the count; without a
// slash there is no count, so "env" passes and "1" fails below.
std::optional<ShardRequest> ParseShard(std::string_view text, std::string& error) {
  ShardRequest request;
  const std::size_t slash = text.find('/');
  const std::string_view first = text.substr(0, slash);
  const std::optional<std::size_t> count =
      slash == std::string_view::npos ? std::nullopt : Number(text.substr(slash + 1));
  // The count is checked before the "env" branch, so "env/0" and "env/x" are refused as well as
  // "0/0" and "1/3/4".
  if (slash != std::string_view::npos && (!count || *count == 0 || *count > kMaxShards)) {
    error = kShardForm;
    return std::nullopt;
  }
  // Only the exact word matches: "envy" falls through to Number and fails.
  if (first == "env") {
    request.from_environment = true;
    request.count = count;
    return request;
  }
  const std::optional<std::size_t> index = Number(first);
  if (!index || !count) {
    error = kShardForm;
    return std::nullopt;
  }
  // For example "5/5" is refused here, since indexes run from 0 to N-1.
  if (*index >= *count) {
    error = "--shard " + std::string(text) + ": the index must be less than the count";
    return std::nullopt;
  }
  request.shard = Shard{*index, *count};
  return request;
}

std::optional<Shard> ResolveShard(const ShardRequest& request, const Environment& environment,
                                  std::string& error) {
  // An I/N request needs no environment and is returned as parsed.
  if (!request.from_environment) return request.shard;
  Shard shard;
  std::optional<std::size_t> count = request.count;
  // Slurm wins when both variables are set. With MIN 1 and STEP 2, task id 5 gives index (5-1)/2 =
  // 2, while id 4 leaves remainder 1 and is refused.
  if (const std::optional<std::size_t> id = Variable(environment, "SLURM_ARRAY_TASK_ID")) {
    const std::size_t min = Variable(environment, "SLURM_ARRAY_TASK_MIN").value_or(0);
    // An absent or zero step becomes 1, so the modulo below never divides by zero.
    const std::size_t step =
        std::max<std::size_t>(Variable(environment, "SLURM_ARRAY_TASK_STEP").value_or(1), 1);
    if (*id < min || (*id - min) % step != 0) {
      error = "--shard env: SLURM_ARRAY_TASK_ID is not one of the array's tasks";
      return std::nullopt;
    }
    shard.index = (*id - min) / step;
    // A count given as env/N takes precedence over SLURM_ARRAY_TASK_COUNT.
    if (!count) count = Variable(environment, "SLURM_ARRAY_TASK_COUNT");
  } else if (const std::optional<std::size_t> index =
                 Variable(environment, "JOB_COMPLETION_INDEX")) {
    // The Kubernetes index brings no count of its own, so it needs env/N.
    shard.index = *index;
  } else {
    error =
        "--shard env: no task index in the environment (SLURM_ARRAY_TASK_ID or "
        "JOB_COMPLETION_INDEX)";
    return std::nullopt;
  }
  // A SLURM_ARRAY_TASK_COUNT of 0 is refused here too.
  if (!count || *count == 0) {
    error = "--shard env: the task count is not in the environment; give it as env/N";
    return std::nullopt;
  }
  shard.count = *count;
  // For example JOB_COMPLETION_INDEX=4 with env/4 is refused.
  if (shard.index >= shard.count) {
    error = "--shard env: task " + std::to_string(shard.index) + " is not one of " +
            std::to_string(shard.count);
    return std::nullopt;
  }
  return shard;
}

std::string ShardName(const Shard& shard) {
  return std::to_string(shard.index) + "/" + std::to_string(shard.count);
}

// Every message maps to 0 when count is 0 or 1. With sizes {k, 50k, k, k, k} (k the per-message
// cost) over 2 shards, message 1 goes to shard 0 (load 51k), then each small one to shard 1,
// ending at 8k.
std::vector<std::size_t> AssignShards(const std::vector<std::uint64_t>& sizes, std::size_t count) {
  std::vector<std::size_t> shard_of(sizes.size(), 0);
  if (count <= 1) return shard_of;
  std::vector<std::size_t> order(sizes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Largest first; equal sizes in list order.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
  // The least loaded shard on top; the lower index on a tie.
  using Load = std::pair<std::uint64_t, std::size_t>;
  // A min-heap on (load, shard) pairs: pairs compare by load first, then by shard, so equal loads
  // pop the lower shard.
  std::priority_queue<Load, std::vector<Load>, std::greater<Load>> loads;
  for (std::size_t shard = 0; shard < count; ++shard)
    loads.push({0, shard});
  for (const std::size_t message : order) {
    const auto [load, shard] = loads.top();
    loads.pop();
    shard_of[message] = shard;
    // The fixed cost makes even empty files weigh something, so five zero sizes over 3 shards deal
    // out as 0,1,2,0,1.
    loads.push({load + sizes[message] + kCostPerMessageBytes, shard});
  }
  return shard_of;
}

std::string JobKey(const std::optional<std::string>& job_id, std::size_t shard_count,
                   const std::string& output, std::vector<std::string> absolute_paths) {
  // An empty job id is treated like none and falls through to the hash.
  if (job_id && !job_id->empty()) return *job_id;
  // Sorting the by-value copy makes the key independent of the order of the paths and leaves the
  // caller's list alone.
  std::sort(absolute_paths.begin(), absolute_paths.end());
  // FNV-1a over the parts, each ended by a zero byte so that no two lists run together.
  std::uint64_t hash = 14695981039346656037ull;
  auto add = [&hash](const std::string& part) {
    for (const char c : part) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ull;
    }
    // The xor with the zero byte changes nothing; the multiply alone marks the end of a part,
    // which keeps {"/ab"} apart from {"/a", "b"}.
    hash ^= 0;
    hash *= 1099511628211ull;
  };
  // The count and the output folder are hashed first, so the same paths with another count or
  // folder give another key.
  add(std::to_string(shard_count));
  add(output);
  for (const std::string& path : absolute_paths)
    add(path);
  char text[40];
  // The hash is written as 16 zero-padded lower-case hex digits after "shards-" and the count.
  std::snprintf(text, sizeof text, "shards-%zu-%016llx", shard_count,
                static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace qm::batch
