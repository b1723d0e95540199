#!/usr/bin/env bash
# Runs the program in screenshot mode on its own virtual X display and checks
# the picture. Usage: screenshot_test.sh KELVASH CHECKER WORKDIR
set -euo pipefail
kelvash=$1 checker=$2 work=$3
if ! command -v Xvfb >/dev/null 2>&1; then
  # scripts/bootstrap.sh installs it; a missing Xvfb is a broken set-up, not a skip.
  echo "screenshot test: Xvfb is not installed (run scripts/bootstrap.sh)" >&2
  exit 1
fi
rm -rf "$work"
mkdir -p "$work/data"

# A display number nobody uses.
n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1400x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X$n" ] && break
  if ! kill -0 "$xvfb" 2>/dev/null; then
    cat "$work/xvfb.log"
    echo "Xvfb did not start"
    exit 1
  fi
  sleep 0.1
done

DISPLAY=":$n" SDL_AUDIODRIVER=dummy "$kelvash" --scene Showcase --screenshot "$work/out.png" --data-dir "$work/data"
"$checker" "$work/out.png" 720 1280
