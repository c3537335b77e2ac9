#!/usr/bin/env bash
# A private single-node Slurm cluster for the tests: its own slurm.conf, ports on 127.0.0.1,
# state, spool and log folders under a temporary folder, and its own munge daemon with its own
# socket and key (never the machine's /etc/slurm, /etc/munge or /run/munge).
#   scripts/test-slurm.sh start   prints "export ..." lines to eval (nothing when it cannot run;
#                                 the reason goes to standard error)
#   scripts/test-slurm.sh stop    stops the daemons and removes the folder
# Each XDG_RUNTIME_DIR (or TMPDIR) gets a cluster of its own.
set -euo pipefail

state_file=${XDG_RUNTIME_DIR:-${TMPDIR:-/tmp}}/quillmere-test-slurm.state
say() { echo "test-slurm: $*" >&2; }

stop_pid() {  # pid file
  local pid
  [ -f "$1" ] || return 0
  pid=$(cat "$1" 2>/dev/null || true)
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
}

stop() {
  [ -f "$state_file" ] || return 0
  # shellcheck disable=SC1090
  . "$state_file"
  if [ -n "${dir:-}" ] && [ -d "$dir" ]; then
    # The jobs first (their tasks are the node daemon's children), then the daemons.
    SLURM_CONF=$dir/slurm.conf timeout 10 scancel --quiet --full --user="$(id -un)" 2>/dev/null || true
    stop_pid "$dir/run/slurmd.pid"
    stop_pid "$dir/run/slurmctld.pid"
    stop_pid "$dir/run/munged.pid"
    rm -rf "$dir"
  fi
  rm -f "$state_file"
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

start() {
  stop
  for program in /usr/sbin/slurmctld /usr/sbin/slurmd /usr/sbin/munged /usr/sbin/mungekey \
    /usr/bin/sbatch; do
    if [ ! -x "$program" ]; then
      say "missing $program (packages slurm-wlm and munge): no private Slurm cluster"
      return 0
    fi
  done
  if [ "$(id -u)" -ne 0 ]; then
    # slurmd starts every task as its user: only root can run a node for the tests.
    say "not root: no private Slurm cluster (slurmd needs root to start tasks)"
    return 0
  fi

  dir=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-slurm.XXXXXX")
  chmod 0755 "$dir"
  mkdir -p "$dir/munge" "$dir/state" "$dir/spool" "$dir/log" "$dir/run"
  chmod 0700 "$dir/munge"
  echo "dir=$dir" >"$state_file"

  mungekey --create --keyfile="$dir/munge/munge.key" --force >/dev/null 2>&1
  chmod 0400 "$dir/munge/munge.key"
  # --force: the folders above it (/tmp) are writable by others, which munged otherwise refuses.
  if ! munged --force --socket="$dir/munge/munge.socket" --key-file="$dir/munge/munge.key" \
    --pid-file="$dir/run/munged.pid" --log-file="$dir/log/munged.log" \
    --seed-file="$dir/munge/munged.seed" 2>"$dir/log/munged.err"; then
    say "munged did not start: $(tail -n 3 "$dir/log/munged.err" | tr '\n' ' ')"
    stop
    return 0
  fi

  local host cpus ctld_port node_port
  host=$(hostname -s)
  cpus=$(nproc)
  ctld_port=$(free_port)
  node_port=$(free_port)
  cat >"$dir/slurm.conf" <<CONF
# A private test cluster of one node: $dir
ClusterName=quillmeretest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$dir/munge/munge.socket
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool/%n
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
JobRequeue=1
SlurmctldTimeout=30
SlurmdTimeout=30
InactiveLimit=0
KillWait=5
MinJobAge=300
NodeName=qmnode NodeHostname=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=qmnode Default=YES MaxTime=INFINITE State=UP OverSubscribe=NO
CONF

  if ! SLURM_CONF=$dir/slurm.conf slurmctld -c -f "$dir/slurm.conf" 2>"$dir/log/slurmctld.err"; then
    say "slurmctld did not start: $(tail -n 3 "$dir/log/slurmctld.log" "$dir/log/slurmctld.err" 2>/dev/null | tr '\n' ' ')"
    stop
    return 0
  fi
  if ! SLURM_CONF=$dir/slurm.conf slurmd -N qmnode -f "$dir/slurm.conf" 2>"$dir/log/slurmd.err"; then
    say "slurmd did not start: $(tail -n 3 "$dir/log/slurmd.log" "$dir/log/slurmd.err" 2>/dev/null | tr '\n' ' ')"
    stop
    return 0
  fi
  # Ready when the node takes jobs.
  for _ in $(seq 1 100); do
    state=$(SLURM_CONF=$dir/slurm.conf sinfo -h -n qmnode -o %t 2>/dev/null || true)
    case "$state" in
      idle* | mix* | alloc*)
        echo "export SLURM_CONF=$dir/slurm.conf"
        echo "export QUILLMERE_TEST_SLURM_DIR=$dir"
        return 0
        ;;
    esac
    sleep 0.2
  done
  say "the node did not come up (state '${state:-none}'): $(tail -n 3 "$dir/log/slurmd.log" 2>/dev/null | tr '\n' ' ')"
  stop
  return 0
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
