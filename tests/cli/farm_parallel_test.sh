#!/usr/bin/env bash
# The GNU Parallel recipe, run as it stands over two local "hosts": a 96-frame lossless flight
# in 4 pieces, joined, must be the one-run video frame for frame, with the same frame count,
# rate and duration. Skipped (77) where GNU Parallel is not installed.
# farm_parallel_test.sh QUILVANE-RENDER RECIPES-FOLDER
set -euo pipefail
render=$1 recipes=$2
command -v parallel >/dev/null || { echo "GNU Parallel is not installed: skipped"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
animation=(--animation zoom --keys "-0.75,0,1,64 -0.7436,0.1318,30,300" --frames-per-step 96
           --size 40x30 --fps 30000/1001 --coloring smooth)
printf ':\n' >hosts
FARM_JOBS=2 FARM_THREADS=2 "$recipes/parallel.sh" hosts 4 farm.mkv "$render" "${animation[@]}"
"$render" "${animation[@]}" --output one.mkv
pieces=(farm.mkv.pieces/piece-*.mkv)
[ ${#pieces[@]} -eq 4 ] || { echo "not 4 pieces"; exit 1; }
frames() { ffmpeg -nostdin -loglevel error -i "$1" -f framemd5 - | grep -v '^#'; }
cmp <(frames one.mkv) <(frames farm.mkv) || { echo "the joined frames differ"; exit 1; }
[ "$(frames farm.mkv | wc -l)" -eq 96 ] || { echo "not 96 frames"; exit 1; }
probe() {
  ffprobe -v error -count_frames -show_entries stream=nb_read_frames,r_frame_rate:format=duration \
    -of compact "$1"
}
[ "$(probe one.mkv)" = "$(probe farm.mkv)" ] || { probe one.mkv; probe farm.mkv; exit 1; }
echo "joined video equals the one-run video"
