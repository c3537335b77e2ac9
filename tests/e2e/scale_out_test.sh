#!/usr/bin/env bash
# quillmere-batch split across a cluster engine's tasks, as docs/scale-out.md runs it: the
# corpus printed by shards of one job into one folder, one task's program killed once in the
# middle and started again by the engine, the reports merged; the result must be exactly one
# whole run's (the same file names, the same page counts) with one report row per message.
#   scale_out_test.sh slurm BATCH_PROGRAM CORPUS     3 shards on a private Slurm cluster
#   scale_out_test.sh parallel BATCH_PROGRAM CORPUS  4 shards under GNU parallel
# Exits 77 (skipped) with the reason when the engine or the corpus is not there.
# The mail route with one page in flight per task, so that a task is still at work when it
# is killed; the corpus takes a few seconds per shard that way.
set -euo pipefail

mode=${1:?usage: scale_out_test.sh slurm|parallel BATCH_PROGRAM CORPUS}
batch=${2:?}
corpus=${3:?}/msg
repo=$(cd "$(dirname "$0")/../.." && pwd)
skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
[ -d "$corpus" ] || skip "no corpus at $corpus"
command -v pdfinfo >/dev/null || skip "pdfinfo (poppler-utils) is not installed"
case "$mode" in
  slurm) shards=3 ;;
  parallel)
    shards=4
    command -v parallel >/dev/null || skip "GNU parallel is not installed"
    ;;
  *) fail "unknown engine '$mode'" ;;
esac

export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-scale-out.XXXXXX")
engine_started=
cleanup() {
  if [ -n "$engine_started" ]; then "$repo/scripts/test-slurm.sh" stop || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/out" "$work/reports"

# One whole run, for comparison; the corpus holds one file that is no message (exit 1).
"$batch" --quiet --pdf "$work/whole" --report "$work/whole.json" "$corpus" 2>/dev/null || true
messages=$("$batch" --dry-run --pdf "$work/whole" "$corpus" | wc -l)
[ "$messages" -gt 0 ] || fail "the dry run lists no messages"
victim=1
# The PDFs of the share that will be killed: it is killed once it has written one of them.
mapfile -t victim_pdfs < <("$batch" --dry-run --shard "$victim/$shards" --pdf "$work/out" "$corpus" | cut -f3)

# The process id of the task's quillmere-batch (the first attempt's), or nothing.
task_pid() {
  local proc pid
  for proc in /proc/[0-9]*; do
    pid=${proc#/proc/}
    [ "$(readlink "$proc/exe" 2>/dev/null || true)" -ef "$batch" ] || continue
    tr '\0' '\n' <"$proc/cmdline" 2>/dev/null | grep -qx -- "$work/out" || continue
    case "$mode" in
      slurm) tr '\0' '\n' <"$proc/environ" 2>/dev/null | grep -qx "SLURM_ARRAY_TASK_ID=$victim" || continue ;;
      parallel) tr '\0' '\n' <"$proc/cmdline" 2>/dev/null | grep -qx -- "$victim/$shards" || continue ;;
    esac
    echo "$pid"
    return 0
  done
}

# Kills the victim task's program once it has written one of its PDFs, before it is done.
kill_victim_once() {
  local deadline=$((SECONDS + 240)) pid= written
  while [ $SECONDS -lt $deadline ]; do
    [ -n "$pid" ] || pid=$(task_pid)
    if [ -n "$pid" ]; then
      written=0
      for pdf in "${victim_pdfs[@]}"; do [ -e "$pdf" ] && written=$((written + 1)); done
      if [ "$written" -ge 1 ]; then
        [ "$written" -lt "${#victim_pdfs[@]}" ] || fail "task $victim finished before it could be killed"
        kill -9 "$pid" 2>/dev/null || fail "task $victim ended before it could be killed"
        echo "killed task $victim (process $pid) after $written of its ${#victim_pdfs[@]} PDFs"
        return 0
      fi
    fi
    sleep 0.02
  done
  fail "task $victim did not start"
}

case "$mode" in
  slurm)
    export XDG_RUNTIME_DIR=$work/runtime
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    engine_started=1
    setup=$("$repo/scripts/test-slurm.sh" start 2>"$work/slurm-start.txt" || true)
    [ -n "$setup" ] || skip "the private Slurm cluster did not start: $(cat "$work/slurm-start.txt")"
    eval "$setup"
    # Two tasks at once on this machine's processors; the script is the documented one.
    job=$(QUILLMERE_BATCH=$batch QUILLMERE_BATCH_OPTIONS="--jobs 1" sbatch --parsable \
      --array=0-$((shards - 1)) --cpus-per-task=1 --chdir="$work" \
      --output="$work/task-%a.log" "$repo/docs/scale-out/quillmere-array.sbatch" \
      "$work/out" "$work/reports" "$corpus")
    echo "submitted array job $job"
    kill_victim_once
    # A requeued task may start again only two minutes later, Slurm's fixed delay: the test
    # makes it eligible at once.
    deadline=$((SECONDS + 60))
    until SLURM_CONF=$SLURM_CONF scontrol show job "${job}_$victim" 2>/dev/null | grep -q "Restarts=1"; do
      [ $SECONDS -lt $deadline ] || fail "task $victim was not requeued: $(cat "$work/task-$victim.log")"
      sleep 0.2
    done
    scontrol update JobId="${job}_$victim" StartTime=now
    # squeue that fails (a busy controller on a loaded machine) says nothing of the job: only an
    # empty queue, or a job the controller no longer knows, is a finished one.
    deadline=$((SECONDS + 300))
    while :; do
      if queued=$(squeue -h -j "$job" 2>"$work/squeue.err"); then
        [ -n "$queued" ] || break
      elif grep -qi "invalid job id" "$work/squeue.err"; then
        break
      fi
      [ $SECONDS -lt $deadline ] || fail "the array job did not finish: $(squeue -j "$job" 2>&1)"
      sleep 0.5
    done
    grep -q "requeueing task $victim" "$work/task-$victim.log" || fail "no requeue in the task's log"
    ;;
  parallel)
    parallel --retries 3 -j "$shards" --joblog "$work/joblog" \
      "$batch" --quiet --jobs 1 --shard "{}/$shards" --skip-existing --pdf "$work/out" \
      --report "$work/reports/report-%i.csv" "$corpus" ::: $(seq 0 $((shards - 1))) \
      >"$work/parallel.log" 2>&1 &
    engine=$!
    kill_victim_once
    wait "$engine" || true  # the shard with the one bad message exits 1 on every try
    ;;
esac

# The job's result against the whole run.
"$batch" --merge-reports "$work/job.json" "$work"/reports/report-*.csv >"$work/merge.txt" 2>&1 || true
cat "$work/merge.txt"
rows=$(grep -c '"path": ' "$work/job.json" || true)
[ "$rows" -eq "$messages" ] || fail "the merged report has $rows rows for $messages messages"
grep -q "^$messages messages in $shards shards" "$work/merge.txt" || fail "unexpected summary"
! grep -q "not printed" "$work/job.json" || fail "the merged report has messages not printed"
whole_printed=$(grep -c '"result": "printed"' "$work/whole.json" || true)
job_done=$(grep -c -e '"result": "printed"' -e '"reason": "its PDF is there already"' "$work/job.json" || true)
[ "$job_done" -eq "$whole_printed" ] || fail "$job_done messages printed by the job, $whole_printed by the whole run"
hidden=$(find "$work/out" -name '.*' -type f | wc -l)
[ "$hidden" -eq 0 ] || fail "$hidden temporary files were left: $(ls -A "$work/out" | grep '^\.')"

pages() {  # "name pages" for every PDF of a folder, sorted
  local pdf
  for pdf in "$1"/*.pdf; do
    printf '%s %s\n' "${pdf##*/}" "$(pdfinfo "$pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }')"
  done | LC_ALL=C sort
}
if ! diff <(pages "$work/whole") <(pages "$work/out") >"$work/diff.txt"; then
  cat "$work/diff.txt"
  fail "the job's PDFs differ from one whole run's"
fi
echo "$mode: $shards shards, one killed and started again: $(ls "$work/out" | wc -l) PDFs with the names and page counts of one whole run; $rows report rows"
