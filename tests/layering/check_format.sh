#!/usr/bin/env bash
# Every C++ source the project keeps is laid out as .clang-format says (the generated code page
# tables excepted). Prints the files that are not; exit 1 when there is one.
set -uo pipefail
cd "$1"
if ! command -v clang-format >/dev/null; then
  echo "clang-format is not installed: nothing checked"
  exit 0
fi
status=0
while IFS= read -r -d '' file; do
  if ! clang-format --dry-run -Werror "$file" >/dev/null 2>&1; then
    echo "not formatted: $file"
    status=1
  fi
done < <(git ls-files -z '*.cpp' '*.h' ':!:converter/CodePageTables.cpp' 2>/dev/null)
exit $status
