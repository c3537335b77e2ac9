#!/usr/bin/env bash
# Whole MSG2RTF process per message, start-up included: mean wall time over repeated runs and
# peak resident memory (/usr/bin/time) against the input size. Usage: msg2rtf_process.sh BIN_DIR
set -euo pipefail

bin_dir=${1:?usage: msg2rtf_process.sh BIN_DIR}
converter="$bin_dir/MSG2RTF"
maker="$bin_dir/quillmere_bench_messages"
[[ -x $converter && -x $maker ]] || { echo "build MSG2RTF and quillmere_bench_messages first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work" 10 50 100 1024 10240

mean_ms() {  # runs "$@" $runs times, prints the mean wall time in milliseconds
  local runs=$1; shift
  local start end
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do "$@" >/dev/null 2>&1; done
  end=$(date +%s%N)
  awk -v t=$((end - start)) -v n="$runs" 'BEGIN { printf "%.3f", t / n / 1e6 }'
}

# The constant part of memory: the program started with no file (it prints its usage line).
base=$(/usr/bin/time -f '%M' "$converter" 2>&1 >/dev/null | tail -n 1)
printf '%-22s %10s %12s %12s %14s\n' "input" "size KB" "wall ms" "peak KB" "(peak-base)/size"
printf '%-22s %10s %12s %12s %14s\n' "(floor: /bin/true)" "-" "$(mean_ms 200 /bin/true)" "-" "-"
printf '%-22s %10s %12s %12s %14s\n' "(MSG2RTF, no file)" "-" "$(mean_ms 200 "$converter")" "$base" "-"
for msg in "$work"/message_10kb.msg "$work"/message_50kb.msg "$work"/message_100kb.msg \
           "$work"/message_1024kb.msg "$work"/message_10240kb.msg; do
  size_kb=$(( $(stat -c %s "$msg") / 1024 ))
  runs=200
  (( size_kb > 500 )) && runs=20
  out="$work/out.rtf"
  "$converter" "$msg" "$out"  # warm the page cache; also proves the conversion succeeds
  [[ -s $out ]] || { echo "no output for $msg" >&2; exit 1; }
  wall=$(mean_ms "$runs" "$converter" "$msg" "$out")
  peak=$(/usr/bin/time -f '%M' "$converter" "$msg" "$out" 2>&1 >/dev/null | tail -n 1)
  ratio=$(awk -v p="$peak" -v b="$base" -v s="$size_kb" 'BEGIN { printf "%.2f", (p - b) / s }')
  printf '%-22s %10d %12s %12s %14s\n' "$(basename "$msg")" "$size_kb" "$wall" "$peak" "$ratio"
done
