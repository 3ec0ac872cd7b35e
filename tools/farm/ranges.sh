#!/usr/bin/env bash
# Prints the frame ranges of an animation cut into PIECES pieces of nearly equal length, one
# FIRST-LAST a line, in order: ranges.sh PIECES QUILVANE-RENDER ANIMATION-OPTIONS...
# The animation's length comes from the program itself (--frame-count), so the split follows
# whatever rules make its frames. Fewer lines than PIECES when there are fewer frames.
set -euo pipefail
if [ $# -lt 2 ] || ! [[ $1 =~ ^[1-9][0-9]*$ ]]; then
  echo "Usage: $0 PIECES QUILVANE-RENDER ANIMATION-OPTIONS..." >&2
  exit 2
fi
pieces=$1
shift
count=$("$@" --frame-count)
[ "$pieces" -le "$count" ] || pieces=$count
for ((i = 0; i < pieces; ++i)); do
  echo "$((count * i / pieces))-$((count * (i + 1) / pieces - 1))"
done
