#!/usr/bin/env bash
# The whole test run: unit and integration tests through CTest, then a short
# fuzzing pass when clang is available.
set -euo pipefail
build=${1:-build}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
if command -v clang++ >/dev/null 2>&1; then
  bash "$(dirname "$0")/fuzz.sh" short
else
  echo "test: clang++ not found, fuzzing pass skipped"
fi
