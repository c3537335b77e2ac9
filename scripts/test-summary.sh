#!/usr/bin/env bash
# Says at the end of a test run which tests did not run and why, from ctest's JUnit files
# (ctest --output-junit): the count, then each reason with the tests it kept from running.
# A reason is what the test printed: GoogleTest's line after "Skipped", or a line
# "SKIPPED: reason" of a script or program.
# Usage: test-summary.sh JUNIT.xml...
set -euo pipefail
[ $# -gt 0 ] || exit 0

awk '
  function unescape(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
    gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s)
    return s
  }
  function finish() {
    if (name == "") return
    total++
    if (skipped) {
      if (reason == "") reason = "(no reason given)"
      if (!(reason in count)) order[++reasons] = reason
      count[reason]++
      if (count[reason] <= 3) names[reason] = names[reason] (count[reason] > 1 ? ", " : "") name
      skips++
    }
    name = ""
  }
  /<testcase / {
    finish()
    line = $0
    sub(/.*<testcase name="/, "", line); sub(/".*/, "", line)
    name = unescape(line); skipped = 0; reason = ""; after_skipped = 0
    next
  }
  /<skipped / { skipped = 1; next }
  skipped && reason == "" {
    text = unescape($0)
    sub(/^.*<system-out>/, "", text)
    if (after_skipped) {
      if (text != "") reason = text
      after_skipped = 0
    } else if (text ~ /: Skipped$/) {
      after_skipped = 1
    } else if (text ~ /^SKIPPED: /) {
      sub(/^SKIPPED: /, "", text); reason = text
    }
  }
  END {
    finish()
    if (skips == 0) { printf "All %d tests ran.\n", total; exit }
    printf "%d of %d tests were skipped (reported as skipped, not passed):\n", skips, total
    for (i = 1; i <= reasons; i++) {
      r = order[i]
      more = count[r] > 3 ? sprintf(" and %d more", count[r] - 3) : ""
      printf "  %3d  %s\n       %s%s\n", count[r], r, names[r], more
    }
  }
' "$@"
