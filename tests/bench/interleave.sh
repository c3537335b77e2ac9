# shellcheck shell=bash
# Two commands run in turn, for the benchmark scripts (sourced): A B, B A, A B ..., so that a
# change of the machine's load falls on both. The caller defines `once`, which runs one command
# and prints one line of figures; each run's line is added to OUT_A or OUT_B.
# Usage: interleave RUNS OUT_A OUT_B -- A's arguments... -- B's arguments...
interleave() {
  local runs=$1 out_a=$2 out_b=$3 a=() b=() side=a arg i
  shift 3
  for arg in "$@"; do
    if [[ $arg == -- ]]; then
      [[ ${#a[@]} -eq 0 ]] && side=a || side=b
      continue
    fi
    if [[ $side == a ]]; then a+=("$arg"); else b+=("$arg"); fi
  done
  : >"$out_a"
  : >"$out_b"
  for ((i = 1; i <= runs; i++)); do
    if ((i % 2 == 1)); then
      once "${a[@]}" >>"$out_a"
      once "${b[@]}" >>"$out_b"
    else
      once "${b[@]}" >>"$out_b"
      once "${a[@]}" >>"$out_a"
    fi
  done
}
