#!/usr/bin/env bash
# The parts that run threads, built with the thread sanitizer and tested: the CUPS worker and
# the Linux adapters' tests around it (the printers' questions with deadlines, the process
# waits), quillmere-batch's layout workers (the converter route with several jobs, and a
# Ctrl-C on the mail route, run as a user runs the program) and the renderer with several
# pages in flight. Qt, Chromium and libcups are not built with the sanitizer: tests/tsan.supp
# leaves out what happens inside them. QUILLMERE_TSAN_QT=0 leaves the Qt side out (a quicker
# build). Uses the private CUPS server when the caller started one.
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
  $extra_flags >/dev/null
targets=(linux_tests)
tests='^(CupsWorker|CupsPrinters|LinuxProcesses)'
if [ "${QUILLMERE_TSAN_QT:-1}" = 1 ]; then
  targets+=(web_tests batch_e2e_tests quillmere-batch)
  tests+='|^web_tests$|^BatchE2e\.(BadInputAmongGoodMessagesInATreeWithALinkLoop|CtrlCInTheMiddleLeavesWholePdfsAndTheReport)'
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# halt_on_error: the first report ends the program, so the test fails with it in its output.
suppressions=$(realpath tests/tsan.supp)
# die_after_fork=0: Chromium forks its helper processes from a process that has threads.
export TSAN_OPTIONS="suppressions=$suppressions halt_on_error=1 second_deadlock_stack=1 die_after_fork=0"
junit=$(realpath "$build")/Testing/tsan.junit.xml
mkdir -p "$(dirname "$junit")"
(cd "$build" && ctest --output-on-failure -j "$jobs" --output-junit "$junit" -R "$tests")
