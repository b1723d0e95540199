#!/usr/bin/env bash
# Runs every benchmark program of the build. Right after the save codec
# benchmark, Mono's BinaryFormatter is timed on the same typical record.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Microseconds of benchmark `name` in a Google Benchmark console log.
time_us() {
  awk -v name="$2" '$1 == name {
    v = $2; u = $3
    if (u == "ns") v /= 1000; else if (u == "ms") v *= 1000; else if (u == "s") v *= 1000000
    printf "%.2f", v; exit }' "$1"
}

mono_comparison() {
  local prog=$1 log=$2
  if ! command -v mcs >/dev/null || ! command -v mono >/dev/null; then
    echo "Mono BinaryFormatter: mcs or mono not found, comparison skipped"
    return 0
  fi
  local ours_enc ours_dec
  ours_enc=$(time_us "$log" Encode/typical)
  ours_dec=$(time_us "$log" Decode/typical)
  if [ -z "$ours_enc" ] || [ -z "$ours_dec" ]; then
    echo "Mono BinaryFormatter: no typical-record figures from $(basename "$prog"), comparison skipped"
    return 0
  fi
  if ! mcs -nologo -out:"$work/save_interop.exe" "$root/tests/mono/save_interop.cs" >"$work/mcs.log" 2>&1 ||
     ! "$prog" --write_typical="$work/typical.bin" ||
     ! mono "$work/save_interop.exe" bench "$work/typical.bin" 20000 >"$work/mono.txt"; then
    echo "Mono BinaryFormatter: peer failed, comparison skipped"
    cat "$work/mcs.log" "$work/mono.txt" 2>/dev/null || true
    return 1
  fi
  # "serialize <us> deserialize <us>"
  read -r _ ser _ deser <"$work/mono.txt"
  awk -v s="$ser" -v d="$deser" -v e="$ours_enc" -v c="$ours_dec" 'BEGIN {
    printf "Mono BinaryFormatter, typical record: serialize %.1f us, deserialize %.1f us; " \
           "ours: encode %.2f us, decode %.2f us (%.0f x and %.0f x faster)\n", s, d, e, c, s / e, d / c }'
}

status=0
for prog in "$build"/bench/*_bench; do
  [ -x "$prog" ] || continue
  echo "== $(basename "$prog")"
  log="$work/$(basename "$prog").log"
  "$prog" --benchmark_counters_tabular=true | tee "$log" || status=1
  if [ "$(basename "$prog")" = save_codec_bench ]; then
    mono_comparison "$prog" "$log" || status=1
  fi
done
# Whole programs in a window: the idle game against a minimal SDL program.
echo "== idle window"
if [ -x "$build/bench/minimal_sdl_window" ] && [ -x "$build/app/kelvash" ]; then
  idle=(python3 "$root/scripts/idle_cpu.py" "$build/app/kelvash" "$build/bench/minimal_sdl_window")
  if [ -n "${DISPLAY:-}" ]; then "${idle[@]}" || status=1
  else xvfb-run -a -s "-screen 0 1280x1400x24" "${idle[@]}" || status=1
  fi
else
  echo "idle window: the program or its baseline was not built, skipped"
fi
# Start-up to the menu's first frame against the minimal SDL program.
echo "== start-up"
probe="$build/bench/first_present_probe.so"
if [ -x "$build/bench/minimal_sdl_window" ] && [ -x "$build/app/kelvash" ] && [ -f "$probe" ]; then
  startup=(python3 "$root/scripts/startup_time.py" "$build/app/kelvash" "$build/bench/minimal_sdl_window" "$probe")
  if [ -n "${DISPLAY:-}" ]; then "${startup[@]}" || status=1
  else xvfb-run -a -s "-screen 0 1280x1400x24" "${startup[@]}" || status=1
  fi
else
  echo "start-up: the program, its baseline or the probe was not built, skipped"
fi
exit $status
