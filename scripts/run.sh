#!/usr/bin/env bash
# Starts the application on the desktop it is run from. Without a display (no X11 or Wayland
# session, e.g. over ssh without forwarding) it says so and stops: a window nobody can see
# would only look like a hang. quillmere-batch prints without a display.
# Usage: run.sh --check-display | run.sh PROGRAM [ARGUMENT]...
set -euo pipefail
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'TEXT'
No display: Quillmere's window needs a desktop session (DISPLAY or WAYLAND_DISPLAY is not set).
Run `make run` from a terminal on the desktop, use `ssh -X`, or try it in a virtual display:
  xvfb-run -a build/bin/quillmere
To print without a window: build/bin/quillmere-batch --help
TEXT
  exit 1
fi
[ "${1:-}" = "--check-display" ] && exit 0
exec "$@"
