#!/bin/bash
# quillmere-batch as a Slurm job array: each array task prints its share of one job into one
# shared PDF folder and writes its own report; merge them when the array is done.
#   sbatch --array=0-3 quillmere-array.sbatch PDF_FOLDER REPORT_FOLDER INPUT...
#   sbatch --dependency=afterany:JOBID --wrap \
#     'quillmere-batch --merge-reports REPORT_FOLDER/job.csv REPORT_FOLDER/report-*.csv'
# The array's size is the shard count (--shard env reads SLURM_ARRAY_TASK_ID and
# SLURM_ARRAY_TASK_COUNT). Set QUILLMERE_BATCH to the program's path if it is not on PATH,
# QUILLMERE_BATCH_OPTIONS to add options (for example "--route converter").
#SBATCH --job-name=quillmere
#SBATCH --requeue
#SBATCH --cpus-per-task=2
#SBATCH --output=quillmere-%A_%a.log
#SBATCH --open-mode=append
set -u
program=${QUILLMERE_BATCH:-quillmere-batch}
pdf_folder=$1
report_folder=$2
shift 2

# --skip-existing: a task started again (requeued after a lost node, or by the lines below)
# prints only what is missing; the PDFs' names are decided over the whole list, so it writes
# the very names the first attempt would have.
# shellcheck disable=SC2086
"$program" --quiet --shard env --skip-existing --pdf "$pdf_folder" \
  --report "$report_folder/report-%i.csv" ${QUILLMERE_BATCH_OPTIONS:-} -- "$@"
status=$?

# The retry setting: --requeue covers a lost node; a task whose program was killed (the
# out-of-memory killer, SIGKILL: status 137) or crashed (139) is requeued here, at most three
# times. Exit 1 (some messages could not be printed) and 130 (cancelled) are final.
if { [ "$status" -eq 137 ] || [ "$status" -eq 139 ]; } && [ "${SLURM_RESTART_COUNT:-0}" -lt 3 ]; then
  echo "quillmere-batch ended with status $status: requeueing task $SLURM_ARRAY_TASK_ID" >&2
  scontrol requeue "$SLURM_JOB_ID"
fi
exit "$status"
