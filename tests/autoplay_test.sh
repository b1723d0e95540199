#!/usr/bin/env bash
# The built-in player in fresh data folders:
#  - three levels: the save then points at level 4, its coins are the fresh
#    save's plus every payment (level ends, doubled coins, free coins) minus
#    every purchase, and analytics.jsonl holds "level_start" and
#    "level_cleared" for each of the three levels;
#  - the whole first English pack: it ends at the max-level notice, with exit
#    0, having met the rating request and interstitials on the way.
# Usage: autoplay_test.sh KELVASH CONTENT WORKDIR
set -euo pipefail
kelvash=$1 content=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
export LANG=en_US.UTF-8

check() {  # DATA OUT LEVELS_PLAYED INITIAL_COINS
  "$kelvash" save dump "$1/01bdf2e457674.bin" >"$1.save.json"
  python3 - "$1.save.json" "$1/analytics.jsonl" "$2" "$3" "$4" <<'PY'
import json, re, sys
save = json.load(open(sys.argv[1]))
events = [json.loads(line) for line in open(sys.argv[2])]
out = open(sys.argv[3]).read()
played, initial = int(sys.argv[4]), int(sys.argv[5])

def levels_of(name):
    return sorted(p["int"] for e in events if e["name"] == name for p in e["parameters"] if p["name"] == "level")

level = next(g for g in save["gameDatas"] if g["locale"] == "en")["level"]
if level != played + 1:
    sys.exit(f"saved level {level}, expected {played + 1}")
for name in ("level_start", "level_cleared"):
    got = levels_of(name)
    if got != list(range(1, played + 1)):
        sys.exit(f"{name} for levels {got}, expected 1..{played}")

def total(name):
    return sum(p["int"] for e in events if e["name"] == name for p in e["parameters"] if p["name"] == "value")

# Free coins are not an analytics event; the player prints each grant.
free = sum(int(b) - int(a) for a, b in re.findall(r"free-coins button, coins (\d+) -> (\d+)", out))
# Daily rewards, the gift and packs bought from the test store: printed too.
free += sum(int(b) - int(a) for a, b in
            re.findall(r"^(?:daily reward, day \d+|gift|bought coins_\d+), coins (\d+) -> (\d+)$", out, re.M))
expected = initial + total("earn_virtual_currency") + free - total("spend_virtual_currency")
if save["coins"] != expected:
    sys.exit(f"saved coins {save['coins']}, expected {expected}")
print(f"level {level}, coins {save['coins']} = {initial} + earned {total('earn_virtual_currency')} "
      f"+ free {free} - spent {total('spend_virtual_currency')}")
PY
}

fresh_coins() {  # DATA: a fresh save, and its coins
  "$kelvash" --headless --frames 5 --data-dir "$1" 2>/dev/null
  "$kelvash" save dump "$1/01bdf2e457674.bin" | python3 -c 'import json, sys; print(json.load(sys.stdin)["coins"])'
}

for seed in 1 7; do
  data="$work/data-$seed"
  initial=$(fresh_coins "$data")
  "$kelvash" --headless --autoplay 3 --seed "$seed" --data-dir "$data" >"$work/out-$seed.txt"
  cat "$work/out-$seed.txt"
  for n in 1 2 3; do grep -q "^level $n complete" "$work/out-$seed.txt"; done
  check "$data" "$work/out-$seed.txt" 3 "$initial"
done

levels=$(python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))["levels"]))' \
  "$content/Assets/Data/Levels/en.asset")
data="$work/data-pack"
initial=$(fresh_coins "$data")
"$kelvash" --headless --autoplay $((levels + 5)) --seed 2 --data-dir "$data" >"$work/out-pack.txt"
grep -E 'ad shown|rating|double|notice|autoplay' "$work/out-pack.txt"
grep -q "end panel shows the max-level notice" "$work/out-pack.txt"
grep -q "rating dialog" "$work/out-pack.txt"
grep -q "interstitial ad shown" "$work/out-pack.txt"
grep -q "autoplay: $levels level(s) completed" "$work/out-pack.txt"
check "$data" "$work/out-pack.txt" "$levels" "$initial"

# The same seed replays the same run: the same lines and the same save, byte
# for byte (the built-in player moves by frames only).
for run in 1 2; do
  "$kelvash" --headless --autoplay 8 --seed 5 --today 2026-03-14 --data-dir "$work/replay-$run" --accounts-dir "$work/replay-$run/accounts" \
    >"$work/replay-$run.txt"
done
cmp "$work/replay-1.txt" "$work/replay-2.txt"
cmp "$work/replay-1/01bdf2e457674.bin" "$work/replay-2/01bdf2e457674.bin"
echo "replay: same lines and same save bytes"
