#!/usr/bin/env bash
# run_scenario.sh GAME SCRIPT [more game options]: runs a scenario headless in a fresh data folder.
# A script may ask for a second run on the same data with a line "# then: OTHER.scn".
# Baked navigation meshes go to $COBBLE_SCENARIO_CACHE (the build's, shared by the scenarios, so
# the city bakes once a build, never into the user's own cache); a script with a line
# "# fresh cache" gets an empty cache folder of its own, kept for its "then" runs.
set -euo pipefail
game=$1 script=$2
shift 2
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
cache=${COBBLE_SCENARIO_CACHE:-$data/cache}
grep -q '^# fresh cache' "$script" && cache=$data/cache
"$game" --headless --quiet --data-dir "$data" --cache-dir "$cache" --script "$script" "$@"
dir=$(dirname "$script")
while read -r next; do
  [ -n "$next" ] && "$game" --headless --quiet --data-dir "$data" --cache-dir "$cache" --script "$dir/$next" "$@"
done < <(sed -n 's/^# then: *//p' "$script")
