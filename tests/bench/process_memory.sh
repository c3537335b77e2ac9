# shellcheck shell=bash
# Memory of a process and everything it started, for the benchmark scripts (sourced).

tree_pids() {  # the process and all its descendants
  local pid=$1 child
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do tree_pids "$child"; done
}
memory_kb() {  # summed proportional and resident set sizes of the process tree, in KB
  local pss=0 rss=0 pid value
  for pid in $(tree_pids "$1"); do
    value=$(awk '/^Pss:/ { print $2 }' /proc/"$pid"/smaps_rollup 2>/dev/null || true)
    pss=$((pss + ${value:-0}))
    value=$(awk '/^VmRSS:/ { print $2 }' /proc/"$pid"/status 2>/dev/null || true)
    rss=$((rss + ${value:-0}))
  done
  echo "$pss $rss"
}
