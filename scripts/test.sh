#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the normal build (window tests
# under a virtual display), the crash trials of the save, the sanitizer build with a short soak,
# and every fuzz target for a bounded number of runs.
# COBBLE_TEST_QUICK=1 skips the sanitizer build, the soak and the fuzzing.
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
  # A system library's leak at exit (libdbus, from SDL's probe of a display) is not ours.
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    LSAN_OPTIONS=suppressions=$PWD/tests/lsan_suppressions.txt:print_suppressions=0 \
    scripts/with-xvfb.sh ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -LE nosanitize
fi

# The save under SIGKILL at random moments (scripts/crash-trials.sh 5000 for thousands).
scripts/crash-trials.sh 200 build

if [ "${COBBLE_TEST_QUICK:-0}" != 1 ]; then
  scripts/soak.sh 10000 build-sanitize   # scripts/soak.sh for the full 100 000 frames
  scripts/fuzz.sh 2000                   # scripts/fuzz.sh 1000000 for a long run
fi
