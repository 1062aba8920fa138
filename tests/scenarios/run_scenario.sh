#!/usr/bin/env bash
# run_scenario.sh GAME SCRIPT [more game options]: runs a scenario headless in a fresh data folder.
# A script may ask for a second run on the same data with a line "# then: OTHER.scn".
set -euo pipefail
game=$1 script=$2
shift 2
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$game" --headless --quiet --data-dir "$data" --script "$script" "$@"
dir=$(dirname "$script")
while read -r next; do
  [ -n "$next" ] && "$game" --headless --quiet --data-dir "$data" --script "$dir/$next" "$@"
done < <(sed -n 's/^# then: *//p' "$script")
