#!/usr/bin/env bash
# quillmere-batch as whole processes: messages printed per second (failures do not count) over
# the corpus on each route, --jobs 1 against 2, the mail route's default against one page per
# processor, LibreOffice converting the converter's RTF documents to PDF (when it is
# installed); then many messages with the memory of every process of the run (proportional set
# size, summed over the process and its children) sampled as it goes. Compared runs are
# interleaved and given as medians, each with the machine's load when it started: on a shared
# machine a figure without its load means little.
# Usage: batch_process.sh BIN_DIR [MESSAGES]   (MESSAGES: how many for the memory run)
set -euo pipefail

bin_dir=${1:?usage: batch_process.sh BIN_DIR [MESSAGES]}
many=${2:-10000}
batch="$bin_dir/quillmere-batch"
converter="$bin_dir/MSG2RTF"
corpus="$(cd "$(dirname "$0")/../.." && pwd)/../shared/corpus/msg"
[[ -x $batch && -x $converter ]] || { echo "build quillmere-batch and MSG2RTF first" >&2; exit 1; }
if [[ ! -d $corpus ]]; then
  echo "no corpus at $corpus: skipped"
  exit 0
fi
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"

now_ns() { date +%s%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
load() { cut -d' ' -f1 /proc/loadavg; }

# One run of "$@" into a fresh folder with a report: "wall-seconds printed load-before".
# Only messages printed count: a failure is quick and would pass for speed.
once() {
  local start end printed before
  rm -rf "$work/out" "$work/run.json"
  before=$(load)
  start=$(now_ns)
  "$@" --report "$work/run.json" >/dev/null 2>&1 || true
  end=$(now_ns)
  printed=$(grep -c '"result": "printed"' "$work/run.json" 2>/dev/null || true)
  awk -v t=$((end - start)) -v p="${printed:-0}" -v l="$before" 'BEGIN { printf "%.3f %d %s\n", t / 1e9, p, l }'
}

printf '\n%-46s %8s %9s %10s %s\n' "run (medians of 3)" "printed" "wall s" "printed/s" "load (1 min) at each run"
row() {  # name, then "wall printed load" lines on standard input
  local lines wall printed
  lines=$(cat)
  wall=$(awk '{ print $1 }' <<<"$lines" | median)
  printed=$(awk '{ print $2 }' <<<"$lines" | median)
  printf '%-46s %8d %9.2f %10.1f %s\n' "$1" "$printed" "$wall" \
    "$(awk -v p="$printed" -v w="$wall" 'BEGIN { printf "%.1f", (w > 0 ? p / w : 0) }')" \
    "$(awk '{ printf "%s%s", (NR > 1 ? " " : ""), $3 }' <<<"$lines")"
}
# Three runs of each command, interleaved; the ratio is the median of the pairs' ratios of
# printed per second. Usage: pair "name A" "name B" -- A's arguments... -- B's arguments...
pair() {
  local name_a=$1 name_b=$2
  shift 2
  interleave 3 "$work/pair-a" "$work/pair-b" "$@"
  row "$name_a" <"$work/pair-a"
  row "$name_b" <"$work/pair-b"
  echo "  printed/s, B against A (median of the pairs): $(paste -d' ' "$work/pair-a" "$work/pair-b" | awk '{ n = NF / 2; printf "%.3f\n", ($(n + 2) / $(n + 1)) / ($2 / $1) }' | median)x"
}

# The converter's own RTF documents of the corpus, and the messages they came from.
mkdir -p "$work/rtf" "$work/convertible"
n=0
while IFS= read -r -d '' msg; do
  n=$((n + 1))
  if "$converter" "$msg" "$work/rtf/m$n.rtf" >/dev/null 2>&1; then
    ln -s "$msg" "$work/convertible/m$n.msg"
  fi
done < <(find "$corpus" -type f -name '*.msg' -print0 | sort -z)

pair "corpus, --route converter" "corpus, --route mail" \
  -- "$batch" --quiet --route converter --pdf "$work/out" "$corpus" \
  -- "$batch" --quiet --route mail --pdf "$work/out" "$corpus"
if command -v soffice >/dev/null; then
  profile="file://$work/lo-profile"
  soffice -env:UserInstallation="$profile" --headless --terminate_after_init >/dev/null 2>&1 || true
  for _ in 1 2 3; do
    rm -rf "$work/out"
    start=$(now_ns)
    soffice -env:UserInstallation="$profile" --headless --convert-to pdf --outdir "$work/out" "$work"/rtf/*.rtf >/dev/null 2>&1 || true
    end=$(now_ns)
    awk -v t=$((end - start)) -v p="$(find "$work/out" -name '*.pdf' | wc -l)" -v l="$(load)" 'BEGIN { printf "%.3f %d %s\n", t / 1e9, p, l }'
  done | row "LibreOffice, the convertible ones' RTF"
else
  echo "(LibreOffice is not installed: its row is left out)"
fi

# Links to the corpus files, in one folder: enough messages that start-up does not count.
links() {  # folder count
  mkdir -p "$1"
  mapfile -d '' files < <(find "$corpus" -type f -name '*.msg' -print0 | sort -z)
  for ((i = 0; i < $2; i++)); do
    ln -s "${files[i % ${#files[@]}]}" "$1/$(printf 'm%06d.msg' "$i")"
  done
}
links "$work/scaling" 500
p=$(nproc)
for route in converter mail; do
  pair "500 messages, --route $route --jobs 1" "500 messages, --route $route --jobs 2" \
    -- "$batch" --quiet --route "$route" --jobs 1 --pdf "$work/out" "$work/scaling" \
    -- "$batch" --quiet --route "$route" --jobs 2 --pdf "$work/out" "$work/scaling"
done
# The mail route's default: two pages in flight per processor, against one.
pair "500 messages, --route mail --jobs $p (one/processor)" "500 messages, --route mail (default: $((2 * p)))" \
  -- "$batch" --quiet --route mail --jobs "$p" --pdf "$work/out" "$work/scaling" \
  -- "$batch" --quiet --route mail --pdf "$work/out" "$work/scaling"

# Memory over many messages: sampled as the PDFs appear; the trend is the least-squares slope
# of the samples after the first hundred PDFs.
links "$work/many" "$many"
# shellcheck source=tests/bench/process_memory.sh
. "$(dirname "$0")/process_memory.sh"
# shellcheck source=tests/bench/interleave.sh
. "$(dirname "$0")/interleave.sh"
for route in converter mail; do
  rm -rf "$work/out"
  mkdir -p "$work/out"
  samples="$work/samples-$route"
  : >"$samples"
  start=$(now_ns)
  "$batch" --quiet --route "$route" --pdf "$work/out" "$work/many" >/dev/null 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    read -r pss rss < <(memory_kb "$pid")
    ((pss > 0)) && echo "$(find "$work/out" -name '*.pdf' | wc -l) $pss $rss" >>"$samples"
    sleep 0.25
  done
  wait "$pid" || true
  end=$(now_ns)
  awk -v many="$many" -v route="$route" -v secs="$(awk -v t=$((end - start)) 'BEGIN { print t / 1e9 }')" '
    { if ($2 > peak) peak = $2; if ($3 > peak_rss) peak_rss = $3 }
    $1 >= 100 { n++; sx += $1; sy += $2; sxx += $1 * $1; sxy += $1 * $2; if (!first) first = $2; last = $2 }
    END {
      slope = (n > 1 && n * sxx - sx * sx > 0) ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0
      printf "%d messages, --route %s: %.1f s; memory of all processes: peak %.0f MB PSS (%.0f MB RSS); %.0f MB after 100 PDFs, %.0f MB at the end; trend after the first hundred %.3f KB per message (%d samples)\n",
        many, route, secs, peak / 1024, peak_rss / 1024, first / 1024, last / 1024, slope, n
    }' "$samples"
done
