#!/usr/bin/env bash
# Runs every benchmark of a benchmark build: the Google Benchmark programs, then the scripts
# that time whole processes.
set -euo pipefail
build=$1

export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
# The print-run benchmark also measures a CUPS queue when the private test server can start.
if [ -x scripts/test-cups.sh ]; then
  cups_env=$(scripts/test-cups.sh start)
  trap 'scripts/test-cups.sh stop' EXIT
  eval "$cups_env"
fi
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
