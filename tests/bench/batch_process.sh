#!/usr/bin/env bash
# quillmere-batch as whole processes: messages per second over the corpus on each route with
# --jobs 1 and 2, against LibreOffice converting the converter's RTF documents to PDF in one
# call (when it is installed); then 10,000 messages with the memory of every process of the
# run (proportional set size, summed over the process and its children) sampled as it goes.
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
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Median wall seconds of three runs of "$@" (output into a fresh folder each time).
wall() {
  local times=() start end
  for _ in 1 2 3; do
    rm -rf "$work/out"
    start=$(now_ns)
    "$@" >/dev/null 2>&1 || true
    end=$(now_ns)
    times+=("$(awk -v t=$((end - start)) 'BEGIN { printf "%.3f", t / 1e9 }')")
  done
  printf '%s\n' "${times[@]}" | median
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
all=$n
convertible=$(find "$work/convertible" -name '*.msg' | wc -l)

printf '\n%-44s %8s %10s %12s\n' "run" "messages" "wall s" "messages/s"
row() {  # name messages seconds
  printf '%-44s %8d %10s %12s\n' "$1" "$2" "$3" "$(awk -v n="$2" -v s="$3" 'BEGIN { printf "%.1f", n / s }')"
}
for route in converter mail; do
  s=$(wall "$batch" --quiet --route "$route" --pdf "$work/out" "$corpus")
  row "corpus, --route $route" "$all" "$s"
  s=$(wall "$batch" --quiet --route "$route" --pdf "$work/out" "$work/convertible")
  row "convertible ones, --route $route" "$convertible" "$s"
done
if command -v soffice >/dev/null; then
  profile="file://$work/lo-profile"
  soffice -env:UserInstallation="$profile" --headless --terminate_after_init >/dev/null 2>&1 || true
  s=$(wall soffice -env:UserInstallation="$profile" --headless --convert-to pdf --outdir "$work/out" "$work"/rtf/*.rtf)
  row "LibreOffice, their RTF documents in one call" "$convertible" "$s"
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
for route in converter mail; do
  one=$(wall "$batch" --quiet --route "$route" --jobs 1 --pdf "$work/out" "$work/scaling")
  two=$(wall "$batch" --quiet --route "$route" --jobs 2 --pdf "$work/out" "$work/scaling")
  row "500 messages, --route $route --jobs 1" 500 "$one"
  row "500 messages, --route $route --jobs 2" 500 "$two"
  echo "scaling --jobs 1 -> 2, $route route: $(awk -v a="$one" -v b="$two" 'BEGIN { printf "%.2f", a / b }')x"
done

# Memory over many messages: sampled as the PDFs appear; the trend is the least-squares slope
# of the samples after the first hundred PDFs.
links "$work/many" "$many"
tree_pids() {  # the process and all its descendants
  local pid=$1 child
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do tree_pids "$child"; done
}
memory_kb() {  # summed proportional and resident set sizes of the process tree, in KB
  local pss=0 rss=0 pid value
  for pid in $(tree_pids "$1"); do
    value=$(awk '/^Pss:/ { print $2 }' /proc/"$pid"/smaps_rollup 2>/dev/null || true)
    pss=$((pss + ${value:-0}))
    value=$(awk '/^VmRSS:/ { print $2 }' /proc/"$pid"/status 2>/dev/null || true)
    rss=$((rss + ${value:-0}))
  done
  echo "$pss $rss"
}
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
