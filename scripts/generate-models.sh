#!/usr/bin/env bash
# Rebuilds every model (content/models/*.glb) and texture (content/textures/*.png) from the
# generator in tools/modelgen. The output is the same, byte for byte, on every run; ctest checks
# that the files in content/ are exactly what it makes.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target modelgen -j "$(nproc)"
build/tools/modelgen/modelgen content
