#!/usr/bin/env bash
# Rebuilds the game's music and sound effects (content/sounds/*.wav) from the generator in
# tools/soundgen. The output is the same, byte for byte, on every run; ctest checks that the
# files in content/sounds are exactly what it makes.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target soundgen -j "$(nproc)"
build/tools/soundgen/soundgen content
