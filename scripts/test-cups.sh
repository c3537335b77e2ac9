#!/usr/bin/env bash
# A private CUPS server for the tests: its own configuration, socket, spool and logs under a
# temporary folder (never the system's /run/cups), with one cups-pdf queue whose PDFs land in
# a fixed folder.
#   scripts/test-cups.sh start   prints "export ..." lines to eval (nothing when it cannot run)
#   scripts/test-cups.sh stop    stops the server and removes its folder
set -euo pipefail

# The cups-pdf backend reads its settings only from /etc/cups/cups-pdf-<queue>.conf, which every
# server of the machine shares: each server's queue has a name of its own, so that two test runs
# at once never send their PDFs into each other's folder or remove each other's settings.
state_file=${XDG_RUNTIME_DIR:-/tmp}/quillmere-test-cups.state
backend_conf_of() { echo "/etc/cups/cups-pdf-$1.conf"; }

say() { echo "test-cups: $*" >&2; }

stop() {
  [ -f "$state_file" ] || return 0
  # shellcheck disable=SC1090
  . "$state_file"
  if [ -n "${pid:-}" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  fi
  if [ -n "${dir:-}" ] && [ -d "$dir" ]; then rm -rf "$dir"; fi
  if [ -n "${queue:-}" ]; then
    backend_conf=$(backend_conf_of "$queue")
    if [ -f "$backend_conf" ] && grep -q '^# quillmere test queue' "$backend_conf"; then
      rm -f "$backend_conf"
    fi
  fi
  rm -f "$state_file"
}

start() {
  stop
  # cups-pdf writes its PDFs with root's rights: without them there is no PDF queue to test.
  if [ "$(id -u)" -ne 0 ]; then
    say "not root: no private CUPS server (the cups-pdf backend needs root)"
    return 0
  fi
  for program in /usr/sbin/cupsd /usr/sbin/lpadmin /usr/lib/cups/backend/cups-pdf; do
    if [ ! -x "$program" ]; then
      say "missing $program: no private CUPS server"
      return 0
    fi
  done

  dir=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-cups.XXXXXX")
  queue=QuillmerePDF_${dir##*.}
  backend_conf=$(backend_conf_of "$queue")
  # Traversable so the backend can reach the PDF folder; nothing in it can be listed.
  chmod 0711 "$dir"
  mkdir -p "$dir/conf" "$dir/client" "$dir/spool/tmp" "$dir/cache" "$dir/state" "$dir/log" "$dir/pdf"
  chmod 1777 "$dir/pdf"
  chmod 0710 "$dir/spool"
  chgrp lp "$dir/spool" "$dir/spool/tmp" "$dir/cache" 2>/dev/null || true
  chmod 1770 "$dir/spool/tmp"
  chmod 0770 "$dir/cache"

  cat >"$dir/conf/cups-files.conf" <<CONF
ServerRoot $dir/conf
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
User lp
Group lp
SystemGroup root
FileDevice No
CONF
  cat >"$dir/conf/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
Browsing No
WebInterface No
DefaultAuthType None
MaxJobs 0
PreserveJobHistory No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF

  # In the foreground, detached from this shell, so its process id is ours to stop.
  setsid /usr/sbin/cupsd -f -c "$dir/conf/cupsd.conf" -s "$dir/conf/cups-files.conf" \
    </dev/null >"$dir/log/cupsd.out" 2>&1 &
  pid=$!
  export CUPS_SERVER="$dir/cups.sock"
  export CUPS_SERVERROOT="$dir/client"
  for _ in $(seq 1 50); do
    lpstat -r 2>/dev/null | grep -q 'is running' && break
    sleep 0.1
  done
  printf 'pid=%q\ndir=%q\nqueue=%q\n' "$pid" "$dir" "$queue" >"$state_file"
  if ! lpstat -r 2>/dev/null | grep -q 'is running'; then
    say "the private CUPS server did not start; see $dir/log/error_log"
    cat "$dir/log/error_log" >&2 2>/dev/null || true
    stop
    return 0
  fi

  cat >"$backend_conf" <<CONF
# quillmere test queue: removed by scripts/test-cups.sh stop
Out $dir/pdf
AnonDirName $dir/pdf
Label 2
TitlePref 1
UserUMask 0000
CONF
  lpadmin -p "$queue" -E -v "cups-pdf:/$queue" -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd \
    -o pdftops-renderer-default=pdftocairo -o TitlePref=1 -o Label=2 >&2
  cupsenable "$queue" >&2
  cupsaccept "$queue" >&2

  echo "export CUPS_SERVER=$(printf %q "$dir/cups.sock")"
  # Where libcups keeps the superuser's lpoptions: private too, so tests never touch /etc/cups.
  echo "export CUPS_SERVERROOT=$(printf %q "$dir/client")"
  echo "export QUILLMERE_TEST_PDF_DIR=$(printf %q "$dir/pdf")"
  echo "export QUILLMERE_TEST_QUEUE=$queue"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
