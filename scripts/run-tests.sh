#!/usr/bin/env bash
# Runs every test: the main build's suite (with a private CUPS server that has a PDF queue),
# then the converter's tests again under the sanitizers.
set -euo pipefail
build=$1
asan_build=$2
extra_flags=${3:-}
jobs=$(nproc)

export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"

cups_env=""
if [ -x scripts/test-cups.sh ]; then
  cups_env=$(scripts/test-cups.sh start)
  trap 'scripts/test-cups.sh stop' EXIT
  eval "$cups_env"
fi

(cd "$build" && ctest --output-on-failure -j "$jobs")

# A folder made by another generator cannot be reused: start it afresh.
if [ -f "$asan_build/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$asan_build/CMakeCache.txt"; then
  rm -rf "$asan_build"
fi
# shellcheck disable=SC2086
cmake -S . -B "$asan_build" -G Ninja -DQUILLMERE_WITH_QT=OFF -DQUILLMERE_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=Debug $extra_flags >/dev/null
cmake --build "$asan_build" -j "$jobs"
(cd "$asan_build" && ctest --output-on-failure -j "$jobs")
