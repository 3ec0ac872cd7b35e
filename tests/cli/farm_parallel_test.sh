#!/usr/bin/env bash
# The GNU Parallel recipe, run as it stands over two local "hosts": a 96-frame lossless flight
# in 4 pieces, joined, must be the one-run video frame for frame, with the same frame count,
# rate and duration. Skipped (77) where GNU Parallel is not installed.
# farm_parallel_test.sh QUILVANE-RENDER RECIPES-FOLDER
set -euo pipefail
render=$1 recipes=$2
# shellcheck source=tests/cli/farm_test_common.sh
source "$(dirname "$0")/farm_test_common.sh"
command -v parallel >/dev/null || { echo "GNU Parallel is not installed: skipped"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
printf ':\n' >hosts
FARM_JOBS=2 FARM_THREADS=2 "$recipes/parallel.sh" hosts 4 farm.mkv "$render" "${farm_animation[@]}"
pieces=(farm.mkv.pieces/piece-*.mkv)
[ ${#pieces[@]} -eq 4 ] || { echo "not 4 pieces"; exit 1; }
check_joined "$render" farm.mkv
