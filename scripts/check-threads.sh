#!/usr/bin/env bash
# The parts that run threads, built with the thread sanitizer and tested: the CUPS worker (with
# the Linux adapters' tests around it), quillmere-batch's layout workers (the converter route
# with several jobs, run as a user runs the program) and the renderer with several pages in
# flight. Qt, Chromium and libcups are not built with the sanitizer: tests/tsan.supp leaves out
# what happens inside them. Uses the private CUPS server when the caller started one.
# Usage: check-threads.sh [BUILD_DIR] [extra cmake flags]
set -euo pipefail
build=${1:-build-tsan}
extra_flags=${2:-}
jobs=$(nproc)

if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja -DQUILLMERE_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLMERE_BENCH=OFF $extra_flags >/dev/null
cmake --build "$build" -j "$jobs" --target linux_tests web_tests batch_e2e_tests quillmere-batch

# halt_on_error: the first report ends the program, so the test fails with it in its output.
export TSAN_OPTIONS="suppressions=$(realpath tests/tsan.supp) halt_on_error=1 second_deadlock_stack=1"
junit=$(realpath "$build")/Testing/tsan.junit.xml
mkdir -p "$(dirname "$junit")"
# The Linux adapters (the CUPS worker among them), the renderer, and the batch's runs with
# several layout workers on the converter route.
(cd "$build" && ctest --output-on-failure -j "$jobs" --output-junit "$junit" \
  -R '^(CupsWorker|CupsPrinters|LinuxProcesses|web_tests$|BatchE2e\.(BadInputAmongGoodMessagesInATreeWithALinkLoop|CtrlCInTheMiddleLeavesWholePdfsAndTheReport))')
