#!/usr/bin/env bash
# Renders an animation on a Slurm cluster: an array job of one task per frame range, and a job
# that joins the pieces once every task has succeeded.
# slurm.sh PIECES WHOLE.mkv|WHOLE.mp4 QUILVANE-RENDER ANIMATION-OPTIONS... (without --output)
# The pieces go to WHOLE.pieces/ beside the whole, which must be on a folder every node sees.
# FARM_CPUS: processors a task (default 4); FARM_SBATCH: more sbatch options (partition,
# time limit...). Prints the two job ids.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -lt 3 ]; then
  echo "Usage: $0 PIECES WHOLE QUILVANE-RENDER ANIMATION-OPTIONS..." >&2
  exit 2
fi
# shellcheck source=tools/farm/pieces_folder.sh
source "$here/pieces_folder.sh"
whole=$(realpath -m "$2")
prepare_pieces "$1" "$whole" "${@:3}"
shift 3
tasks=$(wc -l <"$folder/ranges")
# shellcheck disable=SC2086 # FARM_SBATCH holds several options
array=$(sbatch --parsable ${FARM_SBATCH:-} --job-name=quilvane-pieces --array="0-$((tasks - 1))" \
  --cpus-per-task="${FARM_CPUS:-4}" --output="$folder/task-%a.log" \
  "$here/slurm_task.sh" "$folder/ranges" "$folder" "${whole##*.}" "$render" "$@")
array=${array%%;*}
# shellcheck disable=SC2086
join=$(sbatch --parsable ${FARM_SBATCH:-} --job-name=quilvane-join --dependency="afterok:$array" \
  --cpus-per-task=1 --output="$folder/join.log" "$here/join.sh" "$render" "$folder" "$whole")
echo "pieces: job $array ($tasks tasks), join: job ${join%%;*}"
