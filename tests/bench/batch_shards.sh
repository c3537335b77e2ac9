#!/usr/bin/env bash
# Shards of one job on one machine. Every task lists the whole job (the walk, the naming of
# every PDF, the file sizes and the split) before it prints its share: that repeated work is
# measured alone with --dry-run over MESSAGES messages and set against one whole run of them.
# Then N shards run at once (--shard i/N, --jobs J each) beside one process with --jobs N*J
# over GRID messages, interleaved in pairs, with the machine's load beside each figure.
# Usage: batch_shards.sh BIN_DIR [MESSAGES] [GRID] [ROUTE]
#   (defaults 10000, 1000, converter; PAIRS=3 pairs of runs per comparison)
set -euo pipefail

bin_dir=${1:?usage: batch_shards.sh BIN_DIR [MESSAGES] [GRID] [ROUTE]}
many=${2:-10000}
grid=${3:-1000}
route=${4:-converter}
pairs=${PAIRS:-3}
batch="$bin_dir/quillmere-batch"
make_messages="$bin_dir/quillmere_bench_messages"
[[ -x $batch && -x $make_messages ]] || { echo "build quillmere-batch and quillmere_bench_messages first" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"

now_ns() { date +%s%N; }
load() { cut -d' ' -f1 /proc/loadavg; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds_since() { awk -v t=$(($(now_ns) - $1)) 'BEGIN { printf "%.3f", t / 1e9 }'; }

# COUNT messages of four sizes in ten folders, each name used in every folder (so the PDFs of
# nine folders get " (2)" ... " (10)").
"$make_messages" "$work/kinds" 2 8 32 128
job() {  # folder count
  local kinds=("$work"/kinds/*.msg) i folder
  for ((i = 0; i < $2; i++)); do
    folder="$1/f$((i % 10))"
    mkdir -p "$folder"
    ln -s "${kinds[i % 4]}" "$folder/$(printf 'm%05d.msg' $((i / 10)))"
  done
}
job "$work/many" "$many"
job "$work/grid" "$grid"

# Each task's own listing, alone: median of three, with its processor time.
listing=()
cpu=()
for _ in 1 2 3; do
  TIMEFORMAT='%R %U %S'
  t=$( { time "$batch" --dry-run --shard 0/4 --pdf "$work/out" "$work/many" >/dev/null; } 2>&1)
  listing+=("$(awk '{ print $1 }' <<<"$t")")
  cpu+=("$(awk '{ print $2 + $3 }' <<<"$t")")
done
list_s=$(printf '%s\n' "${listing[@]}" | median)
list_cpu=$(printf '%s\n' "${cpu[@]}" | median)
echo "listing $many messages (walk, names, sizes, split), as every task does: ${list_s} s wall, ${list_cpu} s processor (load $(load))"

# One whole run of the many messages, for the listing's share of it.
rm -rf "$work/out"
start=$(now_ns)
TIMEFORMAT='%U %S'
whole_cpu=$( { time "$batch" --quiet --route "$route" --pdf "$work/out" "$work/many" >/dev/null 2>&1 || true; } 2>&1 | awk '{ print $1 + $2 }')
whole_s=$(seconds_since "$start")
echo "one whole run of $many messages, --route $route: ${whole_s} s wall, ${whole_cpu} s processor in the program (load $(load))"
for n in 2 4; do
  awk -v n="$n" -v l="$list_s" -v lc="$list_cpu" -v w="$whole_s" -v m="$many" 'BEGIN {
    printf "  %d shards: the %d extra listings add %.2f%% to the job'"'"'s wall time (%.2f s of %.1f s)\n", n, n - 1, 100 * (n - 1) * l / w, (n - 1) * l, w
  }'
done

# N shards at once against one process with the same number of jobs in all.
run_shards() {  # shards jobs-per-shard
  local pids=() i
  for ((i = 0; i < $1; i++)); do
    "$batch" --quiet --route "$route" --shard "$i/$1" --jobs "$2" --pdf "$work/out" "$work/grid" >/dev/null 2>&1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || true; done
}
run_whole() {  # jobs
  "$batch" --quiet --route "$route" --jobs "$1" --pdf "$work/out" "$work/grid" >/dev/null 2>&1 || true
}
timed() {  # what... -> "seconds load"
  local before start
  rm -rf "$work/out"
  before=$(load)
  start=$(now_ns)
  "$@"
  echo "$(seconds_since "$start") $before"
}
printf '\n%-34s %-34s %10s %10s %8s  %s\n' "$grid messages, --route $route" "beside" "one s" "shards s" "ratio" "load at each run"
for shards in 1 2 4; do
  for per in 1 2; do
    ratios=()
    loads=""
    ones=()
    sharded=()
    for ((p = 1; p <= pairs; p++)); do
      if ((p % 2 == 1)); then
        a=$(timed run_whole $((shards * per))); b=$(timed run_shards "$shards" "$per")
      else
        b=$(timed run_shards "$shards" "$per"); a=$(timed run_whole $((shards * per)))
      fi
      ones+=("${a%% *}")
      sharded+=("${b%% *}")
      ratios+=("$(awk -v a="${a%% *}" -v b="${b%% *}" 'BEGIN { printf "%.3f", b / a }')")
      loads="$loads ${a##* }/${b##* }"
    done
    printf '%-34s %-34s %10s %10s %7sx %s\n' "$shards shards x --jobs $per" "one process, --jobs $((shards * per))" \
      "$(printf '%s\n' "${ones[@]}" | median)" "$(printf '%s\n' "${sharded[@]}" | median)" \
      "$(printf '%s\n' "${ratios[@]}" | median)" "$loads"
  done
done
