#!/usr/bin/env bash
# Runs the tests under AddressSanitizer + UndefinedBehaviorSanitizer, then
# under ThreadSanitizer. Each has its own build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
run() {
  local dir=$1 sanitizers=$2
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVASH_SANITIZE="$sanitizers" \
        -DKELVASH_BUILD_APP=ON -DKELVASH_BUILD_TESTS=ON -DKELVASH_BUILD_BENCH=OFF >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=detect_leaks=1
# fontconfig keeps its configuration for the life of the process (any program that draws text).
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan_suppressions.txt"
run build-asan address,undefined
export TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan_suppressions.txt"
run build-tsan thread
