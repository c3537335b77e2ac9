#!/usr/bin/env bash
# Runs every test: the main build's suite (with a private CUPS server that has a PDF queue),
# the converter's tests again under the address and undefined-behaviour sanitizers, and the
# threaded parts under the thread sanitizer (scripts/check-threads.sh). Ends by saying which
# tests were skipped and why; a failure anywhere fails the run, after the other stages ran.
set -euo pipefail
build=$1
asan_build=$2
extra_flags=${3:-}
tsan_build=${4:-build-tsan}
jobs=$(nproc)

export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"

cups_env=""
if [ -x scripts/test-cups.sh ]; then
  cups_env=$(scripts/test-cups.sh start)
  trap 'scripts/test-cups.sh stop' EXIT
  eval "$cups_env"
fi

status=0
junit=()
run_ctest() {  # folder, name of the stage, ctest arguments...
  local folder=$1 stage=$2
  shift 2
  local file
  file=$(realpath "$folder")/Testing/$stage.junit.xml
  mkdir -p "$(dirname "$file")"
  rm -f "$file"
  (cd "$folder" && ctest --output-on-failure -j "$jobs" --output-junit "$file" "$@") || status=1
  if [ -f "$file" ]; then junit+=("$file"); fi
}

run_ctest "$build" main

# A folder made by another generator cannot be reused: start it afresh.
if [ -f "$asan_build/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$asan_build/CMakeCache.txt"; then
  rm -rf "$asan_build"
fi
# shellcheck disable=SC2086
cmake -S . -B "$asan_build" -G Ninja -DQUILLMERE_WITH_QT=OFF -DQUILLMERE_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=Debug $extra_flags >/dev/null
if cmake --build "$asan_build" -j "$jobs"; then
  run_ctest "$asan_build" asan
else
  status=1
fi

rm -f "$tsan_build/Testing/tsan.junit.xml"
# shellcheck disable=SC2086
if scripts/check-threads.sh "$tsan_build" "$extra_flags"; then :; else status=1; fi
if [ -f "$tsan_build/Testing/tsan.junit.xml" ]; then
  junit+=("$(realpath "$tsan_build/Testing/tsan.junit.xml")")
fi

echo
echo "==== Tests not run ===="
scripts/test-summary.sh "${junit[@]}"
if [ $status -eq 0 ]; then echo "No test failed."; else echo "Some tests FAILED: see above."; fi
exit $status
