#!/usr/bin/env bash
# Runs the libFuzzer targets of a clang build (QUILLMERE_FUZZ=ON) for a while each, two at a
# time, starting from the kept findings and seeds. Crashes land in WORK/<target>/crashes: copy
# the ones worth keeping into regressions/<target>/.
# Usage: run_fuzzers.sh BUILD_BIN_DIR [SECONDS] [TARGET...]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:?usage: run_fuzzers.sh BUILD_BIN_DIR [SECONDS] [TARGET...]}
seconds=${2:-240}
shift $(( $# >= 2 ? 2 : 1 ))
targets=("$@")
(( ${#targets[@]} )) || targets=(compound_file rtf_decompress rtf_reader convert rtf_html message_body)
work=${FUZZ_WORK:-$(mktemp -d)}
echo "working in $work"

run_one() {
  local target=$1
  local dir="$work/$target"
  mkdir -p "$dir/corpus" "$dir/crashes"
  local dict=()
  [[ $target == rtf_reader || $target == convert || $target == rtf_html ||
     $target == message_body ]] && dict=(-dict="$here/rtf.dict")
  "$bin/fuzz_$target" "$dir/corpus" "$here/regressions/$target" "${dict[@]}" \
    -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=65536 \
    -artifact_prefix="$dir/crashes/" -print_final_stats=1 >"$dir/log.txt" 2>&1 || true
  echo "$target: $(grep -c . <(ls "$dir/crashes") || true) finding(s); $(grep -E '^stat::number_of_executed_units' "$dir/log.txt" || echo 'no stats')"
}

for ((i = 0; i < ${#targets[@]}; i += 2)); do
  run_one "${targets[i]}" &
  if (( i + 1 < ${#targets[@]} )); then run_one "${targets[i + 1]}" & fi
  wait
done
