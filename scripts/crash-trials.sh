#!/usr/bin/env bash
# crash-trials.sh [TRIALS] [BUILD]: kills the headless game at random moments while it saves,
# TRIALS times (default 200), and checks the save after every kill. BUILD is the build folder
# (default build; build-sanitize runs the same trials under the sanitizers).
#   scripts/crash-trials.sh 5000                       thousands of trials
#   COBBLE_CRASH_SEED=42 scripts/crash-trials.sh       repeat the kill moments of a seed
#   COBBLE_UNSAFE_SAVES=1 scripts/crash-trials.sh      writes in place: the trials must fail
set -euo pipefail
cd "$(dirname "$0")/.."
trials=${1:-200}
build=${2:-build}
cmake --build "$build" --target crash_trials >/dev/null
COBBLE_CRASH_TRIALS=$trials "$build/tests/hardening/trials/crash_trials" --gtest_brief=1
