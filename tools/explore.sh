#!/usr/bin/env bash
# Builds the explorer and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILVANE_BUILD_UI=ON >/dev/null
if cmake --build build --target help | grep -q '^quilvane:'; then
  cmake --build build --target quilvane
  exec build/ui/quilvane "$@"
fi
# Until the explorer exists: the default picture through the command-line renderer.
cmake --build build --target quilvane-render
build/cli/quilvane-render --output quilvane.bmp "$@"
echo "Wrote quilvane.bmp"
