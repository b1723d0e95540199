#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each one.
#   scripts/fuzz.sh short   about a minute in all (part of the test command)
#   scripts/fuzz.sh long    ten minutes per target
# Fails on any crash, sanitizer report, timeout or out-of-memory.
set -euo pipefail
mode=${1:-short}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"

case "$mode" in
  short) seconds=10 ;;
  long) seconds=600 ;;
  *) echo "usage: $0 short|long" >&2; exit 2 ;;
esac

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DKELVASH_BUILD_FUZZ=ON -DKELVASH_BUILD_APP=OFF \
  -DKELVASH_BUILD_TESTS=OFF -DKELVASH_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1

status=0
for src in "$root"/fuzz/*_fuzz.cpp; do
  name=$(basename "$src" .cpp)
  program=$(find "$build/fuzz" -maxdepth 1 -type f -name "$name" | head -n 1)
  if [ -z "$program" ]; then
    echo "fuzz: $name was not built" >&2
    status=1
    continue
  fi
  # New inputs go to a working corpus; the committed seeds stay as they are.
  work="$build/corpus/$name"
  artifacts="$build/artifacts/$name/"
  mkdir -p "$work" "$artifacts"
  seeds=()
  if [ -d "$root/fuzz/corpus/$name" ]; then seeds+=("$root/fuzz/corpus/$name"); fi
  echo "fuzz: $name for ${seconds}s"
  if ! "$program" "$work" "${seeds[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=256 \
      -timeout=10 -max_len=16384 -print_final_stats=1 -artifact_prefix="$artifacts" >"$build/$name.log" 2>&1; then
    echo "fuzz: $name FAILED; see $build/$name.log and $artifacts" >&2
    tail -n 40 "$build/$name.log" >&2
    status=1
  elif grep -qE "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:" "$build/$name.log"; then
    echo "fuzz: $name reported a problem; see $build/$name.log" >&2
    status=1
  else
    grep -E "stat::number_of_executed_units" "$build/$name.log" || true
  fi
done
exit $status
