#!/usr/bin/env bash
# The layering rules the include views cannot see. The application's logic and the folders
# below it include the C++ standard library and our own headers, and nothing else: no toolkit,
# no C or POSIX header, no CUPS; and of the standard library not its file streams and file
# system, because files are reached through the seam. They include no adapter, program or test
# support, and no include climbs out of its folder with "../". Tests (*_test.cpp) may use
# whatever their fixtures need.
# Usage: check_layers.sh SOURCE_ROOT CORE_FOLDER... (the folders that are plain C++ on the
# standard library, the seam included: QUILLMERE_CORE_FOLDERS in cmake/Layers.cmake). Prints
# every offending line; exit 1 when there is one.
set -euo pipefail
root=$1
shift
core=("$@")
cd "$root"

# The C++20 standard library's headers, less <fstream> and <filesystem>.
allowed=(
  algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
  chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable
  coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar
  cwctype deque exception execution format forward_list functional future initializer_list
  iomanip ios iosfwd iostream istream iterator latch limits list locale map memory
  memory_resource mutex new numbers numeric optional ostream queue random ranges ratio regex
  scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept
  stop_token streambuf string string_view syncstream system_error thread tuple type_traits
  typeindex typeinfo unordered_map unordered_set utility valarray variant vector version)
allowed_pattern="<($(IFS='|'; echo "${allowed[*]}"))>"
# Our own folders, which a quoted include names first.
own="\"($(IFS='|'; echo "${core[*]}"))/"

status=0
report() {
  if [ -n "$1" ]; then
    echo "$2"
    echo "$1"
    status=1
  fi
}

sources() {
  grep -rnE "^[[:space:]]*#[[:space:]]*include" "$@" --include='*.h' --include='*.cpp' \
    --include='*.in' | grep -v '_test\.cpp:' || true
}

found=$(sources "${core[@]}" | grep -E '#[[:space:]]*include[[:space:]]*<' |
          grep -vE "#[[:space:]]*include[[:space:]]*${allowed_pattern}" || true)
report "$found" "Headers other than the C++ standard library's in the application's logic (files go through the seam):"

found=$(sources "${core[@]}" | grep -E '#[[:space:]]*include[[:space:]]*"' |
          grep -vE "#[[:space:]]*include[[:space:]]*${own}" || true)
report "$found" "Includes of adapters, programs, test support or anything not ours from the logic:"

# The seam names nothing of the layers above it.
found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' platform \
          --include='*.h' --include='*.cpp' | grep -vE '#[[:space:]]*include[[:space:]]*"platform/' || true)
report "$found" "The seam includes something other than itself:"

found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*\.\./' . \
          --include='*.h' --include='*.cpp' --exclude-dir='build*' --exclude-dir=.git || true)
report "$found" "Includes that climb out of their folder:"

exit $status
