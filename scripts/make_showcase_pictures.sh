#!/usr/bin/env bash
# Rebuilds the showcase pictures in content/showcase from
# scripts/make_showcase_pictures.cpp (needs g++ and the SDL2_image headers).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -O2 -Wall -Wextra "$root/scripts/make_showcase_pictures.cpp" -o "$tmp/make_pictures" \
  $(pkg-config --cflags --libs sdl2 SDL2_image)
mkdir -p "$root/content/showcase"
"$tmp/make_pictures" "$root/content/showcase"
ls -l "$root/content/showcase"
