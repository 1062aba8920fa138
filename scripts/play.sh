#!/usr/bin/env bash
# Installs what is missing, builds, and plays the game: in a window when a display is there,
# headless otherwise (it then plays the first scene for a while and prints the balances).
# Extra arguments go to the game, e.g. scripts/play.sh --scene Map
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target cobblemoor
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/app/cobblemoor "$@"
else
  echo "No display found: playing headless."
  exec build/app/cobblemoor --headless --script content/demo/tour.scn "$@"
fi
