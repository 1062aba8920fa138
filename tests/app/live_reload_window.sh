#!/usr/bin/env bash
# live_reload_window.sh GAME SOURCE_DIR: the city runs in a window with --watch while this script
# edits a copy of its content. A changed welcome title is reloaded into the running game; a
# broken change after it is reported on screen, and the reloaded scene keeps running. The game's
# own script checks the labels and takes the two screenshots (kept in $COBBLE_KEEP_SCREENSHOTS).
set -uo pipefail
game=$1 source=$2
if [ -z "${DISPLAY:-}" ]; then
  echo "no display; skipping"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null' EXIT
cp -r "$source/content" "$work/content"
shop="$work/content/city/shop.json"
title='"text": "Welcome to the city!"'
grep -q "$title" "$shop" || { echo "FAIL: the welcome title is no longer in city/shop.json"; exit 1; }

cat > "$work/watch.scn" <<EOF
load Map
wait 20
expect label ShopCanvas/FirstAnim/Title "Welcome to the city!"
log ready
wait for log "live reload: reloaded scene 'Map' from its files" 3000
wait 5
expect label ShopCanvas/FirstAnim/Title "Welcome back, designer!"
screenshot $work/reloaded.png
log seen the change
wait for log "live reload: could not reload 'Map'" 3000
wait 10
expect scene Map
expect label ShopCanvas/FirstAnim/Title "Welcome back, designer!"
screenshot $work/broken.png
EOF

ASAN_OPTIONS=detect_leaks=0:halt_on_error=1 "$game" --window --watch --verbose --content "$work/content" --data-dir - \
  --script "$work/watch.scn" > "$work/out.txt" 2>&1 &
pid=$!
waitfor() {   # waitfor TEXT: until the game's output has TEXT, or it ends
  for _ in $(seq 1 1200); do
    grep -qF "$1" "$work/out.txt" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
waitfor "scenario: ready" || { echo "FAIL: the city did not start"; cat "$work/out.txt"; exit 1; }
sed -i 's/"text": "Welcome to the city!"/"text": "Welcome back, designer!"/' "$shop"
waitfor "scenario: seen the change" || { echo "FAIL: the change was not reloaded"; tail -20 "$work/out.txt"; exit 1; }
sed -i 's/"label": "CAR SHOP"/"labl": "CAR SHOP"/' "$shop"
wait "$pid"
status=$?
pid=
[ $status -eq 0 ] || { echo "FAIL: the game's script failed ($status)"; tail -20 "$work/out.txt"; exit 1; }
grep -q "could not reload 'Map': city/shop.json: object 'ShopCanvas/CarShopButton': component Control: unknown field \"labl\"; the scene keeps running" "$work/out.txt" ||
  { echo "FAIL: the broken change was not reported with its place"; tail -20 "$work/out.txt"; exit 1; }
if [ -n "${COBBLE_KEEP_SCREENSHOTS:-}" ]; then
  mkdir -p "$COBBLE_KEEP_SCREENSHOTS"
  cp "$work/reloaded.png" "$work/broken.png" "$COBBLE_KEEP_SCREENSHOTS/"
fi
echo "the change was reloaded and the broken one reported; the scene ran on"
