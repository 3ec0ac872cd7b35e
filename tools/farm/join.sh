#!/usr/bin/env bash
# Joins the pieces a farm recipe rendered into the whole video:
# join.sh QUILVANE-RENDER PIECES-FOLDER WHOLE. The pieces are the folder's piece-NNNNN files of
# the whole's extension, in the order of their numbers.
set -euo pipefail
render=$1 folder=$2 whole=$3
shopt -s nullglob
pieces=("$folder"/piece-*."${whole##*.}")
[ ${#pieces[@]} -gt 0 ] || { echo "$0: no pieces in $folder" >&2; exit 2; }
exec "$render" --join "${pieces[@]}" --output "$whole"
