#!/usr/bin/env bash
# Runs a command with a display: when DISPLAY is unset, starts Xvfb on a free display number for
# the command and stops it afterwards. Exits with the command's status.
#   scripts/with-xvfb.sh ctest --test-dir build
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARG...]" >&2
  exit 2
fi

if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi

if ! command -v Xvfb >/dev/null; then
  echo "with-xvfb: Xvfb is not installed (scripts/setup.sh installs it); running without a display" >&2
  exec "$@"
fi

log=$(mktemp -t xvfb.XXXXXX.log)
numberfile=$(mktemp -t xvfb.XXXXXX.display)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
  rm -f "$log" "$numberfile"
}
trap cleanup EXIT

# The server picks a free display number itself (-displayfd) and writes it once it accepts
# connections: several of these scripts starting at once (parallel test runs) never take the
# same number, and no test connects before the server answers.
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$numberfile" >"$log" 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 1 200); do
  # The number ends with a line break; until then it may be half written.
  if [ "$(wc -l < "$numberfile")" -ge 1 ]; then display=$(tr -dc '0-9' < "$numberfile"); break; fi
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$display" ]; then
  echo "with-xvfb: Xvfb could not start:" >&2
  cat "$log" >&2
  exit 1
fi

export DISPLAY=":${display}"
# No sound card on a headless machine: SDL's dummy driver keeps the game quiet but running.
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
set +e
"$@"
status=$?
set -e
exit $status
