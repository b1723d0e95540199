#!/usr/bin/env bash
# Pictures of every screen of the game in docs/screens, made through the
# driver by the layout check's walk over the screens: all of them in English
# at 720 x 1280, the main ones in French, Japanese and Arabic, and a few at
# 1280 x 720 and 480 x 800. docs/screens/README.md indexes them.
set -euo pipefail
BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
KELVASH="$BUILD/app/kelvash"
OUT="$ROOT/docs/screens"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
rm -f "$OUT"/*.png
mkdir -p "$OUT"

MAIN="menu,game-a-word-selected,end-panel,menu-shop,menu-daily-rewards,menu-settings,update-prompt,rating-dialog"
shots() {  # SIZE LOCALE [SCREENS]
  local only=()
  [[ -n "${3:-}" ]] && only=(--only "$3")
  # The layout check's faults are its own test's business; the pictures are made either way.
  python3 "$ROOT/tests/layout_check_test.py" "$KELVASH" "$ROOT/content" "$WORK/$1-$2" "$1" "$2" \
    --shots "$OUT" "${only[@]}" > "$WORK/$1-$2.log" || true
  ls "$OUT"/*_"$2"_"$1".png > /dev/null 2>&1 || { cat "$WORK/$1-$2.log"; echo "no pictures at $1 in $2" >&2; exit 1; }
}
# The panels look the same over the game as over the menu: the menu's only.
shots 720x1280 en "update-prompt,menu,menu-shop,menu-test-store,menu-daily-rewards,menu-gift,menu-settings,login-dialog,game,game-a-word-selected,end-panel,ad-overlay,rating-dialog,every-level-done-mainmenu,every-level-done-game"
for locale in fr jp ar; do shots 720x1280 "$locale" "$MAIN"; done
shots 1280x720 en "menu,game-a-word-selected,end-panel,menu-shop"
shots 480x800 en "menu,game-a-word-selected"

{
  echo "# Screens"
  echo
  echo "Pictures of the game's screens, made by \`make screens\` (scripts/screens.sh) through the"
  echo "driver (docs/driving.md): every screen in English at 720 × 1280, the main ones in French,"
  echo "Japanese and Arabic, and a few in a landscape window (1280 × 720) and a small phone (480 × 800),"
  echo "where the layout is fitted whole and centred."
  echo
  for group in "720x1280 en" "720x1280 fr" "720x1280 jp" "720x1280 ar" "1280x720 en" "480x800 en"; do
    set -- $group
    echo "## $2 at ${1/x/ × }"
    echo
    for f in "$OUT"/*_"$2"_"$1".png; do
      name=$(basename "$f")
      echo "- [${name%%_*}]($name)"
    done
    echo
  done
} > "$OUT/README.md"
ls "$OUT"/*.png | wc -l | xargs echo "pictures written to docs/screens:"
