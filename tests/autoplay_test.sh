#!/usr/bin/env bash
# The built-in player finishes the first English level in a fresh data folder,
# and the save file then holds every word of that level as found.
# Usage: autoplay_test.sh KELVASH CONTENT WORKDIR
set -euo pipefail
kelvash=$1 content=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
for seed in 1 7; do
  data="$work/data-$seed"
  LANG=en_US.UTF-8 "$kelvash" --headless --autoplay 1 --seed "$seed" --data-dir "$data" >"$work/out-$seed.txt"
  cat "$work/out-$seed.txt"
  "$kelvash" save dump "$data/01bdf2e457674.bin" >"$work/save-$seed.json"
  python3 - "$content/Assets/Data/Levels/en.asset" "$work/save-$seed.json" <<'PY'
import json, sys
pack = json.load(open(sys.argv[1]))
save = json.load(open(sys.argv[2]))
words = [w["word"] for w in pack["levels"][0]["words"]]
found = next(g for g in save["gameDatas"] if g["locale"] == "en")["wordsFound"]
missing = [w for w in words if w not in found]
if missing:
    sys.exit(f"not in the saved found words: {missing}")
print(f"saved found words: {found}")
PY
  grep -q "^level 1 complete" "$work/out-$seed.txt"
done
