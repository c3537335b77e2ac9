#!/usr/bin/env bash
# The kept static checks (.clang-tidy) over the C++ sources changed since BASE, failing on any
# finding. BASE: the argument, else where this branch left main, else the last commit (on main
# itself). What `make tidy` leaves out stays out: the tests, the fuzz targets, the code-page
# tables, and the sources that include qpdf's headers (clang 14 cannot parse them in C++20
# with GCC 12's library: a vector of the incomplete JSON type; the compiler still checks it).
# Usage: tidy-changed.sh BUILD_DIR [BASE]
set -euo pipefail
build=$1
base=${2:-}
if [ -z "$base" ]; then
  if git rev-parse -q --verify main >/dev/null && base=$(git merge-base HEAD main) &&
     [ "$base" != "$(git rev-parse HEAD)" ]; then
    :
  else
    base=HEAD~1
  fi
fi
mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$base" -- '*.cpp' |
  grep -v -e '_test\.cpp$' -e '^tests/' -e 'CodePageTables' -e '^adapters/pdf/PdfAssembly' -e '^adapters/pdf/PaperSize' || true)
if [ ${#files[@]} -eq 0 ]; then
  echo "tidy: no C++ source changed since $(git rev-parse --short "$base")"
  exit 0
fi
echo "tidy: ${#files[@]} C++ source(s) changed since $(git rev-parse --short "$base")"
printf '%s\n' "${files[@]}" |
  xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet --warnings-as-errors='*'
echo "tidy: no findings"
