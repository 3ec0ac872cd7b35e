# shellcheck shell=bash
# Sourced by the farm recipes' tests: the animation they cut into pieces, and the check of the
# joined video against the same animation rendered in one run.
farm_animation=(--animation zoom --keys "-0.75,0,1,64 -0.7436,0.1318,30,300" --frames-per-step 96
                --size 40x30 --fps 30000/1001 --coloring smooth)

# check_joined QUILVANE-RENDER JOINED: the same frames (framemd5), all 96 of them, and what
# ffprobe reads of the frame count, rate and duration, as the one-run video.
check_joined() {
  local render=$1 joined=$2
  "$render" "${farm_animation[@]}" --output one.mkv
  frames() { ffmpeg -nostdin -loglevel error -i "$1" -f framemd5 - | grep -v '^#'; }
  cmp <(frames one.mkv) <(frames "$joined") || { echo "the joined frames differ"; exit 1; }
  [ "$(frames "$joined" | wc -l)" -eq 96 ] || { echo "not 96 frames"; exit 1; }
  probe() {
    ffprobe -v error -count_frames -of compact \
      -show_entries stream=nb_read_frames,r_frame_rate:format=duration "$1"
  }
  [ "$(probe one.mkv)" = "$(probe "$joined")" ] || { probe one.mkv; probe "$joined"; exit 1; }
  echo "joined video equals the one-run video"
}
