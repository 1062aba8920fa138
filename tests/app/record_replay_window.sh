#!/usr/bin/env bash
# record_replay_window.sh GAME SOURCE_DIR: a session played in a real window on a private X
# display (keys and clicks sent by xdotool) is recorded with --record, then replayed headless; the
# two runs must end with the same shared statics and stored keys.
#
# The session: Return closes the opening panel, W walks the player through the first two coins of
# the row, E opens the car shop, and clicks at the CLOSE spot close the interstitial that the shop
# shows and the shop itself without buying (closing it asks for a video, which the advert
# networks' frequency cap holds back this soon; a third click lands on the city). The car
# shop stands across town, so the session plays on a copy of the content whose shop zone is moved
# onto the coin row where the walk ends, and an unseen wall ends the walk after the second coin
# however slowly the frames come (the sanitizer build, a busy machine).
set -uo pipefail
game=$1 source=$2
if ! command -v xdotool >/dev/null; then
  echo "xdotool is not installed (scripts/setup.sh installs it); skipping"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$source/content" "$work/content"
# The player (radius 0.4) stops with its middle at about 1426.5: past coin 2 (1426) and short of
# coin 3 (1428), whose pickup volumes reach 0.5 from their middles.
sed -i -E 's/\{ "name": "CarShopZone", "tag": "CarShop", "position": \[[^]]*\]/{ "name": "TestWall", "position": [1427.25, 51, 1480], "components": [ { "type": "BoxCollider", "size": [0.5, 4, 6] } ] },\n    { "name": "CarShopZone", "tag": "CarShop", "position": [1427, 51, 1480]/' "$work/content/city/zones.json"
grep -q '"CarShopZone", "tag": "CarShop", "position": \[1427, 51, 1480\]' "$work/content/city/zones.json" ||
  { echo "FAIL: could not move the car-shop zone in the content copy (zones.json changed?)"; exit 1; }

cat > "$work/session.sh" <<EOF
#!/usr/bin/env bash
set -u
cd "$work"
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1
"$game" --content content --scene Map --record rec.scn --data-dir played --dump > played.txt 2> played.log &
pid=\$!
wid=\$(timeout 60 xdotool search --sync --name Cobblemoor | head -1)
[ -n "\$wid" ] || { echo "no window"; kill \$pid; exit 1; }
xdotool windowfocus --sync "\$wid"
# Wait until the city runs (its frames reach the recording), then play.
for _ in \$(seq 1 300); do [ "\$(grep -c '^frame' rec.scn 2>/dev/null)" -ge 40 ] && break; sleep 0.1; done
sleep 1
xdotool key Return
sleep 1
xdotool keydown w; sleep 4; xdotool keyup w
sleep 1
xdotool key e
sleep 1.5
# In a 1280 x 720 window the car shop's CLOSE and the advert placeholders' Close share this spot.
for _ in 1 2 3; do xdotool mousemove 1160 94 click 1; sleep 1.2; done
kill -TERM \$pid
wait \$pid
EOF
chmod +x "$work/session.sh"
env -u DISPLAY "$source/scripts/with-xvfb.sh" "$work/session.sh"
status=$?
cd "$work"
[ $status -eq 0 ] || { echo "FAIL: the played session exited with $status"; cat played.log | tail -20; exit 1; }
grep -q 'pointer down ShopCanvas/CarShopButton' rec.scn || { echo "FAIL: the session did not open the car shop"; exit 1; }
grep -q 'pointer down ShopCanvas/CarShopPanel/Close' rec.scn || { echo "FAIL: the session did not close the car shop"; exit 1; }
grep -q '^Money.money = 400$' played.txt || { echo "FAIL: the session did not take exactly two coins:"; grep Money played.txt; exit 1; }
grep -q 'pointer down ShopCanvas/CarShopPanel/Car' rec.scn && { echo "FAIL: the session bought a car"; exit 1; }

"$game" --content content --headless --quiet --script rec.scn --data-dir replayed --dump > replayed.txt 2>&1
status=$?
[ $status -eq 0 ] || { echo "FAIL: the replay failed ($status):"; cat replayed.txt; exit 1; }
sed -n '/^-- shared statics --$/,$p' played.txt > played.dump
sed -n '/^-- shared statics --$/,$p' replayed.txt > replayed.dump
[ -s played.dump ] || { echo "FAIL: no dump from the played session"; exit 1; }
if ! diff played.dump replayed.dump; then
  echo "FAIL: the replay ended elsewhere than the session"
  exit 1
fi
echo "recorded $(grep -c '^frame' rec.scn) frame lines; the replay's dump matches the session's ($(wc -l < played.dump) lines)"
