#!/usr/bin/env bash
# Starts the application; without a display it runs inside a virtual X server.
set -euo pipefail
program=$1
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program"
fi
echo "No display found: starting Quillmere inside Xvfb." >&2
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program"
