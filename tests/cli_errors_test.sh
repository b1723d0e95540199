#!/usr/bin/env bash
# Every error of an option names the option and what it takes, and exits 2
# (bad usage); help and version exit 0. One row a case: args | exit | text.
set -uo pipefail
kelvash=$1 work=$2
mkdir -p "$work"
fail=0
while IFS='|' read -r args code text; do
  [ -z "$args" ] && continue
  # shellcheck disable=SC2086
  err=$(cd "$work" && "$kelvash" --data-dir "$work/data" $args 2>&1 >/dev/null)
  rc=$?
  if [ "$rc" != "$code" ] || ! grep -qF -- "$text" <<<"$err"; then
    echo "FAIL: kelvash $args: exit $rc (want $code), said: $err (want: $text)"
    fail=1
  fi
done <<'CASES'
--frames -3|2|--frames: takes a number of frames from 0 to 1000000000, not '-3'
--frames lots|2|--frames: takes a number of frames from 0 to 1000000000, not 'lots'
--frames 0x10|2|--frames: takes a number of frames
--width 50|2|--width: takes a width in points from 200 to 4000, not '50'
--height 9000|2|--height: takes a height in points from 200 to 4000, not '9000'
--no-such-flag|2|--no-such-flag
--content-dir /no/such/folder|2|--content-dir
--frames|2|--frames
save|2|kelvash save: A subcommand is required
save dump|2|kelvash save dump: FILE is required
report|2|kelvash report: FILE is required
save dump a b|2|kelvash save dump: 
--autoplay 1|2|--autoplay runs without a window; add --headless
--autoplay 0|2|--autoplay: (takes a number of levels from 1 to
--autoplay some|2|not in {all}
pack|2|kelvash pack: A subcommand is required
pack check|2|kelvash pack check: FILE is required
pack build /no/such.json out.asset|2|kelvash pack build: SOURCE: File does not exist
--help|0|
--version|0|
CASES
exit $fail
