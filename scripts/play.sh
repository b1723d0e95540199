#!/usr/bin/env bash
# Starts the game in a window. Without a display it says so and stops.
set -euo pipefail
build=${1:-build}
shift || true
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "make play: no display found (DISPLAY and WAYLAND_DISPLAY are unset); run it from a desktop session" >&2
  exit 1
fi
exec "$build/app/kelvash" "$@"
