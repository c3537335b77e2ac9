#!/usr/bin/env bash
# quillmere-batch --merge beside separate PDFs (--pdf DIR), on the mail route: the corpus in
# interleaved pairs (medians of wall time, printed messages per second), then MESSAGES
# one-page messages once each way with the peak memory of the program itself (its own maximum
# resident set) and of every process of the run (proportional and resident set sizes summed,
# sampled every 0.25 s). Only printed messages count; the machine's load is given beside each
# figure. The same with --attachments list and all over the corpus.
# Usage: batch_merge.sh BIN_DIR [MESSAGES]   (MESSAGES default 10000)
set -euo pipefail

bin_dir=${1:?usage: batch_merge.sh BIN_DIR [MESSAGES]}
many=${2:-10000}
batch="$bin_dir/quillmere-batch"
make_messages="$bin_dir/quillmere_bench_messages"
corpus="$(cd "$(dirname "$0")/../.." && pwd)/../shared/corpus/msg"
[[ -x $batch && -x $make_messages ]] || { echo "build quillmere-batch and quillmere_bench_messages first" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
# shellcheck source=tests/bench/process_memory.sh
. "$(dirname "$0")/process_memory.sh"
# shellcheck source=tests/bench/interleave.sh
. "$(dirname "$0")/interleave.sh"

now_ns() { date +%s%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
load() { cut -d' ' -f1 /proc/loadavg; }

# One run of "$@" with a report, its outputs in a fresh folder: "wall-seconds printed
# load-before peak-own-rss-KB peak-tree-pss-KB peak-tree-rss-KB output-MB".
once() {
  local start end printed before pid peak_pss=0 peak_rss=0 pss rss own
  rm -rf "$work/out" "$work/run.json" "$work/time"
  mkdir -p "$work/out"
  before=$(load)
  start=$(now_ns)
  /usr/bin/time -f '%M' -o "$work/time" "$@" --quiet --report "$work/run.json" >/dev/null 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    read -r pss rss < <(memory_kb "$pid")
    ((pss > peak_pss)) && peak_pss=$pss
    ((rss > peak_rss)) && peak_rss=$rss
    sleep 0.25
  done
  wait "$pid" || true
  end=$(now_ns)
  own=$(tail -1 "$work/time")
  printed=$(grep -c '"result": "printed"' "$work/run.json" 2>/dev/null || true)
  awk -v t=$((end - start)) -v p="${printed:-0}" -v l="$before" -v own="$own" -v pss="$peak_pss" \
    -v rss="$peak_rss" -v out="$(du -sk "$work/out" | cut -f1)" \
    'BEGIN { printf "%.3f %d %s %d %d %d %.1f\n", t / 1e9, p, l, own, pss, rss, out / 1024 }'
}

header() {
  printf '\n%-44s %7s %8s %9s %9s %9s %9s %8s %s\n' "$1" printed "wall s" printed/s "own RSS" \
    "all PSS" "all RSS" "out MB" "load (1 min) at each run"
}
row() {  # name, then the lines of `once` on standard input; medians
  local lines
  lines=$(cat)
  col() { awk -v c="$1" '{ print $c }' <<<"$lines" | median; }
  local wall printed
  wall=$(col 1)
  printed=$(col 2)
  printf '%-44s %7d %8.2f %9.1f %6d MB %6d MB %6d MB %8.1f %s\n' "$1" "$printed" "$wall" \
    "$(awk -v p="$printed" -v w="$wall" 'BEGIN { printf "%.1f", (w > 0 ? p / w : 0) }')" \
    $(($(col 4) / 1024)) $(($(col 5) / 1024)) $(($(col 6) / 1024)) "$(col 7)" \
    "$(awk '{ printf "%s%s", (NR > 1 ? " " : ""), $3 }' <<<"$lines")"
}
# RUNS runs of each command, interleaved; the ratio is the median of the pairs' ratios of wall
# time per printed message. Usage: pair RUNS "name A" "name B" -- A's arguments... -- B's...
pair() {
  local runs=$1 name_a=$2 name_b=$3
  shift 3
  interleave "$runs" "$work/pair-a" "$work/pair-b" "$@"
  row "$name_a" <"$work/pair-a"
  row "$name_b" <"$work/pair-b"
  echo "  seconds per printed message, B against A (median of the pairs): $(paste -d' ' "$work/pair-a" "$work/pair-b" | awk '{ n = NF / 2; printf "%.3f\n", ($(n + 1) / $(n + 2)) / ($1 / $2) }' | median)x"
}

if [[ -d $corpus ]]; then
  header "the corpus (medians of 3, interleaved)"
  pair 3 "corpus, --pdf DIR" "corpus, --merge FILE" \
    -- "$batch" --pdf "$work/out" "$corpus" \
    -- "$batch" --merge "$work/out/all.pdf" "$corpus"
  header "the corpus, attachments (medians of 3)"
  pair 3 "corpus, --attachments list --pdf DIR" "corpus, --attachments all --pdf DIR" \
    -- "$batch" --attachments list --pdf "$work/out" "$corpus" \
    -- "$batch" --attachments all --pdf "$work/out" "$corpus"
else
  echo "no corpus at $corpus: its rows are left out"
fi

# Many one-page messages: one small generated message under as many names.
"$make_messages" "$work/kinds" 2
mkdir -p "$work/many"
for ((i = 0; i < many; i++)); do
  ln -s "$work/kinds/message_2kb.msg" "$work/many/$(printf 'm%06d.msg' "$i")"
done
header "$many one-page messages (one run each)"
pair 1 "$many messages, --pdf DIR" "$many messages, --merge FILE" \
  -- "$batch" --pdf "$work/out" "$work/many" \
  -- "$batch" --merge "$work/out/all.pdf" "$work/many"
