#!/usr/bin/env bash
# The whole test run: unit and integration tests through CTest, the online
# clients against the authentication emulator and an independent database
# server when Node and the npm registry are reachable, then a short fuzzing
# pass when clang is available.
set -euo pipefail
build=${1:-build}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 &&
   timeout 10 npm ping --loglevel=silent >/dev/null 2>&1; then
  bash "$(dirname "$0")/test_online.sh" "$build"
else
  echo "test: Node.js, npm or the npm registry not reachable, authentication emulator and database server tests skipped"
fi
if command -v clang++ >/dev/null 2>&1; then
  bash "$(dirname "$0")/fuzz.sh" short
else
  echo "test: clang++ not found, fuzzing pass skipped"
fi
