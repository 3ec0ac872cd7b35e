# shellcheck shell=bash
# Sourced by the recipes. prepare_pieces PIECES WHOLE QUILVANE-RENDER ANIMATION-OPTIONS...
# empties WHOLE.pieces/ of earlier pieces, writes the split into its ranges file, and sets
# folder and render (the program by its full path, which every machine runs).
prepare_pieces() {
  local pieces=$1
  folder=$2.pieces
  render=$(command -v "$3" || echo "$3")
  shift 3
  mkdir -p "$folder"
  rm -f "$folder"/piece-*
  "$(dirname "${BASH_SOURCE[0]}")/ranges.sh" "$pieces" "$render" "$@" >"$folder/ranges"
}
