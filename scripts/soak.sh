#!/usr/bin/env bash
# soak.sh [FRAMES] [BUILD]: plays the city headless for FRAMES frames (default 100000) with
# seeded random input, in the sanitizer build by default, and checks that resident memory stays
# flat: from a tenth of the run to its end it may grow by at most 1 MiB + 2 %. Any sanitizer
# report stops the game and fails the soak. COBBLE_SOAK_SEED picks the input (default 7).
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-100000}
build=${2:-build-sanitize}
seed=${COBBLE_SOAK_SEED:-7}
if [ "$build" = build-sanitize ] && [ ! -f build-sanitize/build.ninja ]; then cmake --preset sanitize >/dev/null; fi
cmake --build "$build" --target cobblemoor >/dev/null
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

# A small quarantine: freed memory held back by the address sanitizer would otherwise look like
# growth until its 256 MiB default fills (1 MiB fills within the warm-up). For the same reason the log keeps its last 2000 lines
# only (it keeps up to 100 000 for reading back, and random play logs a line every few frames).
out=$(ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:quarantine_size_mb=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$build/app/cobblemoor" --headless --quiet --scene Map --frames "$frames" --seed "$seed" \
  --random-input --rss --log-keep 2000 --data-dir "$data")
echo "$out" | grep '^rss'
warm=$(echo "$out" | sed -n 's/^rss after warm-up.*: \([0-9]*\) KiB/\1/p')
end=$(echo "$out" | sed -n 's/^rss end.*: \([0-9]*\) KiB/\1/p')
if [ -z "$warm" ] || [ -z "$end" ]; then
  echo "soak: the game did not report its memory" >&2
  exit 1
fi
limit=$((warm + 1024 + warm / 50))
if [ "$end" -gt "$limit" ]; then
  echo "soak: FAILED: resident memory grew from $warm KiB to $end KiB over $frames frames (limit $limit KiB)" >&2
  exit 1
fi
echo "soak: $frames frames of the city with random input (seed $seed, $build): memory flat ($warm -> $end KiB), no sanitizer report"
