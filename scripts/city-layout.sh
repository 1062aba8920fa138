#!/usr/bin/env bash
# Lays the city out again from tools/city/layout.json: builds the layout tool and writes the
# city's fragments (content/city/world.json, water.json, streets.json, buildings.json,
# landmarks.json), the road network (content/city/roads.json) and the scenario that runs along
# every street's walls (tests/scenarios/city_walls.scn). Options go to the tool
# (--check compares instead of writing).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ] && [ ! -f build/Makefile ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build --target city_layout >/dev/null
build/tools/city/city_layout "$@"
