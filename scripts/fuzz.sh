#!/usr/bin/env bash
# fuzz.sh [RUNS]: builds the fuzz targets with clang (the "fuzz" preset, folder build-fuzz) and
# runs each for RUNS executions (default 2000) from its seed corpus, all targets side by side.
# A crash, hang, leak or sanitizer report fails the run; the input that did it is kept under
# build-fuzz/crashes/. `scripts/fuzz.sh 1000000` is a long run.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-2000}
root=$PWD

cmake --preset fuzz >/dev/null
cmake --build build-fuzz --target fuzz_targets -j "$(nproc)"

# target and its seed folders (the first is the working corpus, new finds go there)
declare -A seeds=(
  [scene_file_fuzz]="fuzz/corpus/scene content"
  [asset_fuzz]="fuzz/corpus/asset content"
  [curve_fuzz]="fuzz/corpus/curve"
  [preferences_fuzz]="fuzz/corpus/preferences"
  [scenario_fuzz]="fuzz/corpus/scenario tests/scenarios"
  [axes_file_fuzz]="fuzz/corpus/axes"
  [gltf_fuzz]="fuzz/corpus/gltf content/models"
  [road_network_fuzz]="fuzz/corpus/roads"
)
declare -A dicts=([scene_file_fuzz]=fuzz/json.dict [asset_fuzz]=fuzz/json.dict [curve_fuzz]=fuzz/json.dict
                 [axes_file_fuzz]=fuzz/json.dict [road_network_fuzz]=fuzz/json.dict)

mkdir -p build-fuzz/logs build-fuzz/crashes
pids=()
for t in "${!seeds[@]}"; do
  work=build-fuzz/corpus/$t
  mkdir -p "$work"
  args=(-runs="$runs" -timeout=10 -rss_limit_mb=4096 -max_len=65536 -print_final_stats=1
        -artifact_prefix="build-fuzz/crashes/$t-")
  [ -n "${dicts[$t]:-}" ] && args+=(-dict="${dicts[$t]}")
  # shellcheck disable=SC2086
  ( cd "$root" && ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "build-fuzz/fuzz/$t" "${args[@]}" "$work" ${seeds[$t]} >"build-fuzz/logs/$t.log" 2>&1 ) &
  pids+=("$t:$!")
done

failed=0
for entry in "${pids[@]}"; do
  t=${entry%%:*} pid=${entry#*:}
  if wait "$pid"; then
    done_line=$(grep -E '^Done [0-9]+ runs' "build-fuzz/logs/$t.log" | tail -1)
    echo "fuzz: $t: ${done_line#Done }; no crash"
  else
    failed=1
    echo "fuzz: $t FAILED (log build-fuzz/logs/$t.log):"
    grep -E 'ERROR|SUMMARY|fuzz failure|Test unit written|artifact' "build-fuzz/logs/$t.log" | head -20 || true
    tail -40 "build-fuzz/logs/$t.log"
  fi
done
exit $failed
