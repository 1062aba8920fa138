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
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
  rm -f "$log"
}
trap cleanup EXIT

# Start a server on the first display number that is free; another server (in a container or a
# chroot sharing the network namespace) may hold a number whose lock file we cannot see, so a
# server that fails to start moves on to the next number.
display=""
for n in $(seq 99 160); do
  [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ] && continue
  Xvfb ":${n}" -screen 0 1280x720x24 -nolisten tcp >"$log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X${n}" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -e "/tmp/.X11-unix/X${n}" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
    display=$n
    break
  fi
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
done
if [ -z "$display" ]; then
  echo "with-xvfb: Xvfb could not start on any display number:" >&2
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
