#!/usr/bin/env bash
# The layering rules the include views cannot see: no toolkit, POSIX or CUPS header in the
# application's logic or the folders below it, no include of an adapter, a program or test
# support from them, and no include that climbs out of its folder with "../".
# Usage: check_layers.sh SOURCE_ROOT. Prints every offending line; exit 1 when there is one.
set -euo pipefail
root=$1
cd "$root"

# Folders that are plain C++ on the standard library (the seam included).
core=(text platform converter common forms printlist engine pdffolder app batch mail msgwriter)

# Toolkit, CUPS and POSIX/Linux system headers.
system='<(Q[A-Za-z]+|Qt[A-Za-z]*/[^>]*|cups/[^>]*|unistd\.h|fcntl\.h|dirent\.h|pwd\.h|grp\.h|spawn\.h|signal\.h|dlfcn\.h|pthread\.h|poll\.h|termios\.h|syslog\.h|sys/[^>]*|linux/[^>]*|arpa/[^>]*|netinet/[^>]*|windows\.h)>'
# Folders above the logic, which it may never include.
upper='"(adapters|programs|testing|tests)/'

status=0
report() {
  if [ -n "$1" ]; then
    echo "$2"
    echo "$1"
    status=1
  fi
}

found=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*$system" "${core[@]}" \
          --include='*.h' --include='*.cpp' --include='*.in' | grep -v '_test\.cpp:' || true)
report "$found" "Toolkit, CUPS or POSIX headers in the application's logic:"

found=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*$upper" "${core[@]}" \
          --include='*.h' --include='*.cpp' | grep -v '_test\.cpp:' || true)
report "$found" "Includes of adapters, programs or test support from the logic:"

# The seam names nothing of the layers above it.
found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' platform \
          --include='*.h' --include='*.cpp' | grep -vE '#[[:space:]]*include[[:space:]]*"platform/' || true)
report "$found" "The seam includes something other than itself:"

found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*\.\./' . \
          --include='*.h' --include='*.cpp' --exclude-dir='build*' --exclude-dir=.git || true)
report "$found" "Includes that climb out of their folder:"

exit $status
