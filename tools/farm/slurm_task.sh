#!/usr/bin/env bash
# One task of the Slurm array that slurm.sh submits: renders the range on line
# SLURM_ARRAY_TASK_ID (from 0) of RANGES-FILE with the task's processors.
# slurm_task.sh RANGES-FILE PIECES-FOLDER EXTENSION QUILVANE-RENDER ANIMATION-OPTIONS...
set -euo pipefail
ranges=$1 folder=$2 extension=$3
shift 3
task=${SLURM_ARRAY_TASK_ID:?not run as a task of a Slurm array}
range=$(sed -n "$((task + 1))p" "$ranges")
[ -n "$range" ] || { echo "$0: no range $task in $ranges" >&2; exit 2; }
exec "$@" --frame-range "$range" --threads "${SLURM_CPUS_PER_TASK:-1}" \
  --output "$folder/piece-$(printf %05d "$task").$extension"
