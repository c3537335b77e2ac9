#!/usr/bin/env bash
# quillmere-batch on one hostile or large message at a time (the header attacks, the paper,
# page floods, 4 MB log mails, a 20000 x 20000 picture, an RTF body that expands, tables nested
# deep): its result, sheets, seconds and the peak memory of the whole process tree (the
# program and the engine's processes; proportional and resident set sizes summed, sampled
# every 0.1 s). The goal: under 1 GB for any single message. A run that passes
# QUILLMERE_BENCH_KILL_MB (default 4096) of proportional memory is killed there, so that a
# regression cannot take the machine's memory with it.
# Usage: hostile_memory.sh BIN_DIR [MESSAGE NAME...]
set -euo pipefail

bin_dir=${1:?usage: hostile_memory.sh BIN_DIR [MESSAGE NAME...]}
shift
batch="$bin_dir/quillmere-batch"
maker="$bin_dir/quillmere_hostile_messages"
[[ -x $batch && -x $maker ]] || { echo "build quillmere-batch and quillmere_hostile_messages first" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work/in"

# shellcheck source=tests/bench/process_memory.sh
. "$(dirname "$0")/process_memory.sh"

names=("$@")
if ((${#names[@]} == 0)); then
  for file in "$work"/in/*.msg; do names+=("$(basename "$file" .msg)"); done
fi
over=0
kill_kb=$((${QUILLMERE_BENCH_KILL_MB:-4096} * 1024))
printf '%-52s %5s %6s %7s %9s %9s\n' message exit sheets seconds "peak PSS" "peak RSS"
for name in "${names[@]}"; do
  rm -rf "$work/out"
  start=$(date +%s%N)
  # A 4 MB log mail prints some 800 to 1,100 sheets, more than the default page limit: it is
  # there to print.
  options=()
  [[ $name == log* ]] && options=(--max-pages 2000)
  "$batch" --jobs 1 ${QUILLMERE_BATCH_OPTIONS:-} "${options[@]}" --pdf "$work/out" "$work/in/$name.msg" >"$work/log" 2>&1 &
  pid=$!
  peak_pss=0 peak_rss=0
  while kill -0 "$pid" 2>/dev/null; do
    read -r pss rss < <(memory_kb "$pid")
    ((pss > peak_pss)) && peak_pss=$pss
    ((rss > peak_rss)) && peak_rss=$rss
    if ((pss > kill_kb)); then
      echo "    killed at $((pss / 1024)) MB" >&2
      for child in $(tree_pids "$pid"); do kill -9 "$child" 2>/dev/null || true; done
    fi
    sleep 0.1
  done
  status=0
  wait "$pid" || status=$?
  end=$(date +%s%N)
  sheets=-
  pdf="$work/out/$name.pdf"
  [[ -f $pdf ]] && sheets=$(pdfinfo "$pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }')
  ((peak_pss > 1024 * 1024)) && over=1
  printf '%-52s %5d %6s %7.1f %6.0f MB %6.0f MB\n' "$name" "$status" "$sheets" \
    "$(awk -v t=$((end - start)) 'BEGIN { print t / 1e9 }')" "$((peak_pss / 1024))" "$((peak_rss / 1024))"
  ((status == 0)) || sed 's/^/    /' "$work/log" | grep -v '^    *$' | tail -2
done
((over == 0)) || { echo "FAIL: a message took more than 1 GB"; exit 1; }
