#!/usr/bin/env bash
# Runs every benchmark of a benchmark build: the Google Benchmark programs, then the scripts
# that time whole processes.
set -euo pipefail
build=$1
for bench in "$build"/bin/*_bench; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench"
done
for script in tests/bench/*.sh; do
  [ -x "$script" ] || continue
  echo "== $(basename "$script")"
  "$script" "$build/bin"
done
