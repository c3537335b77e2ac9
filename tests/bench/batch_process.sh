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
declare -A rate
for route in converter mail; do
  for jobs in 1 2; do
    s=$(wall "$batch" --quiet --route "$route" --jobs "$jobs" --pdf "$work/out" "$corpus")
    row "corpus, --route $route --jobs $jobs" "$all" "$s"
    rate[$route$jobs]=$(awk -v n="$all" -v s="$s" 'BEGIN { print n / s }')
  done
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
for route in converter mail; do
  echo "scaling --jobs 1 -> 2, $route route: $(awk -v a="${rate[${route}1]}" -v b="${rate[${route}2]}" 'BEGIN { printf "%.2f", b / a }')x"
done

# Memory over many messages: links to the corpus files, in one folder.
mkdir -p "$work/many"
mapfile -d '' files < <(find "$corpus" -type f -name '*.msg' -print0 | sort -z)
for ((i = 0; i < many; i++)); do
  ln -s "${files[i % ${#files[@]}]}" "$work/many/$(printf 'm%06d.msg' "$i")"
done
tree_pids() {  # the process and all its descendants
  local pid=$1 child
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do tree_pids "$child"; done
}
pss_kb() {  # summed proportional set size of the process tree, in KB
  local total=0 pid value
  for pid in $(tree_pids "$1"); do
    value=$(awk '/^Pss:/ { print $2 }' /proc/"$pid"/smaps_rollup 2>/dev/null || true)
    total=$((total + ${value:-0}))
  done
  echo "$total"
}
for route in converter mail; do
  rm -rf "$work/out"
  mkdir -p "$work/out"
  "$batch" --quiet --route "$route" --pdf "$work/out" "$work/many" >/dev/null 2>&1 &
  pid=$!
  peak=0 at100=0 done100=0 last=0 done_last=0
  start=$(now_ns)
  while kill -0 "$pid" 2>/dev/null; do
    kb=$(pss_kb "$pid")
    done_now=$(find "$work/out" -name '*.pdf' | wc -l)
    ((kb > peak)) && peak=$kb
    if ((at100 == 0 && done_now >= 100 && kb > 0)); then at100=$kb done100=$done_now; fi
    ((kb > 0)) && { last=$kb; done_last=$done_now; }
    sleep 0.2
  done
  wait "$pid" || true
  end=$(now_ns)
  growth=$(awk -v a="$at100" -v b="$last" -v n="$((done_last - done100))" \
    'BEGIN { if (n > 0) printf "%.2f", (b - a) / n; else print "-" }')
  printf '%d messages, --route %s: %.1f s, peak memory of all processes %d MB (PSS), %d MB after 100 PDFs, %d MB at the last sample (%d PDFs): %s KB per message after the first hundred\n' \
    "$many" "$route" "$(awk -v t=$((end - start)) 'BEGIN { print t / 1e9 }')" $((peak / 1024)) \
    $((at100 / 1024)) $((last / 1024)) "$done_last" "$growth"
done
