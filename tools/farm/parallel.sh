#!/usr/bin/env bash
# Renders an animation over SSH hosts with GNU Parallel, one frame range a job, then joins the
# pieces: parallel.sh HOSTS-FILE PIECES WHOLE.mkv|WHOLE.mp4 QUILVANE-RENDER ANIMATION-OPTIONS...
# HOSTS-FILE is Parallel's --sshloginfile (one host a line, ":" for this machine). Every host
# runs QUILVANE-RENDER by the same path and writes the pieces to WHOLE.pieces/, so that folder
# must be one every host sees. FARM_JOBS: pieces at once on a host (default 1); FARM_THREADS:
# worker threads a piece (default: every processor of its host), so that the pieces in flight
# share a host fairly.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -lt 4 ]; then
  echo "Usage: $0 HOSTS-FILE PIECES WHOLE QUILVANE-RENDER ANIMATION-OPTIONS..." >&2
  exit 2
fi
# shellcheck source=tools/farm/pieces_folder.sh
source "$here/pieces_folder.sh"
hosts=$1 whole=$(realpath -m "$3")
prepare_pieces "$2" "$whole" "${@:4}"
shift 4
threads=()
[ -z "${FARM_THREADS:-}" ] || threads=(--threads "$FARM_THREADS")
# -q: the options reach each host's shell quoted, spaces and all.
parallel -q --sshloginfile "$hosts" --jobs "${FARM_JOBS:-1}" --halt now,fail=1 --colsep ' ' \
  "$render" "$@" "${threads[@]}" --frame-range '{2}' --output "$folder/piece-{1}.${whole##*.}" \
  :::: <(awk '{ printf "%05d %s\n", NR - 1, $0 }' "$folder/ranges")
"$here/join.sh" "$render" "$folder" "$whole"
