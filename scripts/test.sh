#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the normal build (window tests
# under a virtual display) and the sanitizer build.
# COBBLE_TEST_QUICK=1 skips the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
scripts/with-xvfb.sh ctest --test-dir build --output-on-failure -j "$jobs"

if [ "${COBBLE_TEST_QUICK:-0}" != 1 ]; then
  cmake --preset sanitize >/dev/null
  cmake --build build-sanitize -j "$jobs"
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    scripts/with-xvfb.sh ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -LE nosanitize
fi
