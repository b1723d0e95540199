#!/usr/bin/env bash
# Two games on one data folder: the second is refused with a line that names
# the folder and the first game's process, before it reads or writes
# anything there (the first one's save and log stay as they were); the
# report tool still reads the folder; once the first game is killed, the
# folder is free again.
# Usage: data_folder_lock_test.sh KELVASH WORKDIR
set -euo pipefail
kelvash=$1 work=$2
rm -rf "$work" && mkdir -p "$work"
data=$work/data save=$work/data/01bdf2e457674.bin

"$kelvash" --headless --frames 1000000000 --data-dir "$data" >"$work/first.out" 2>&1 &
first=$!
trap 'kill -9 $first 2>/dev/null || true' EXIT
for _ in $(seq 1 600); do
  [ -s "$data/kelvash.lock" ] && [ -s "$save" ] && break
  sleep 0.05
done
[ -s "$save" ] || { echo "the first game wrote no save"; cat "$work/first.out"; exit 1; }
saved=$(md5sum <"$save")

for second in "--headless --frames 5" "--headless --autoplay 1 --seed 11"; do
  rc=0
  # shellcheck disable=SC2086
  "$kelvash" $second --data-dir "$data" >"$work/second.out" 2>"$work/second.err" || rc=$?
  [ "$rc" -eq 1 ] || { echo "$second: exit $rc, expected 1"; cat "$work/second.err"; exit 1; }
  expected="kelvash: The data folder \"$data\" is in use by another kelvash (process $first): close that one first, or give this one its own --data-dir."
  [ "$(cat "$work/second.err")" = "$expected" ] || { echo "$second said:"; cat "$work/second.err"; exit 1; }
  [ ! -s "$work/second.out" ] || { echo "$second printed:"; cat "$work/second.out"; exit 1; }
done
[ "$(md5sum <"$save")" = "$saved" ] || { echo "the refused games changed the save"; exit 1; }
[ ! -e "$data/kelvash.log.1" ] || { echo "a refused game turned the first one's log over"; exit 1; }

"$kelvash" report "$work/report.txt" --data-dir "$data" >/dev/null 2>"$work/report.err"
grep -q "Data folder: $data" "$work/report.txt"

kill -9 "$first"
wait "$first" 2>/dev/null || true
"$kelvash" --headless --frames 5 --data-dir "$data" >"$work/third.out" 2>&1 ||
  { echo "after the first game was killed:"; cat "$work/third.out"; exit 1; }
echo "refused twice while the first game ran, free after it was killed"
