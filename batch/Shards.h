// One job's list split between the tasks of a cluster engine (a Slurm array, a Kubernetes
// Indexed Job, GNU parallel): every task lists the whole job, then prints its own share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::batch {

// Task `index` of `count`, counted from 0 as the engines count.
struct Shard {
  std::size_t index = 0;
  std::size_t count = 1;
};

// What --shard asked for: "I/N", "env" (index and count from the engine's environment) or
// "env/N" (the index from the environment, the count given).
struct ShardRequest {
  bool from_environment = false;
  Shard shard;                       // I/N; with from_environment only the count, if given
  std::optional<std::size_t> count;  // env/N
};

// The request in `text`, or the reason it is unusable in `error`.
std::optional<ShardRequest> ParseShard(std::string_view text, std::string& error);

// Looks a variable of the environment up; nothing when it is not set.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;

// The shard the request names. From the environment: a Slurm array task
// (SLURM_ARRAY_TASK_ID, counted from SLURM_ARRAY_TASK_MIN in steps of SLURM_ARRAY_TASK_STEP,
// of SLURM_ARRAY_TASK_COUNT), else a Kubernetes Indexed Job's JOB_COMPLETION_INDEX with the
// count given as "env/N". The reason in `error` when it names none.
std::optional<Shard> ResolveShard(const ShardRequest& request, const Environment& environment,
                                  std::string& error);

// "I/N".
std::string ShardName(const Shard& shard);

// The shard of each message, from its file's size in bytes. Deterministic: greedy longest
// first over (size + a fixed cost per message, list index), each to the shard with the least
// so far (the lower shard on a tie), so it depends on nothing but the list and the sizes.
std::vector<std::size_t> AssignShards(const std::vector<std::uint64_t>& sizes, std::size_t count);

// What one message costs besides its bytes, in bytes: opening, laying out and writing a page
// take time however small the file is.
inline constexpr std::uint64_t kCostPerMessageBytes = 16 * 1024;

// The key that tells the tasks of one job apart from other runs: `job_id` when given (the
// engine's job id), else one made from the shard count, the output folder and the sorted
// absolute paths given, so that every task of one command line gets the same key.
std::string JobKey(const std::optional<std::string>& job_id, std::size_t shard_count,
                   const std::string& output, std::vector<std::string> absolute_paths);

}  // namespace qm::batch
