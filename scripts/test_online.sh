#!/usr/bin/env bash
# The sign-in client against the backend's authentication emulator: installs
# the pinned firebase-tools into the build folder (once), starts the auth
# emulator with a demo project on free loopback ports, runs
# online_emulator_tests against it, and stops the emulator whatever happens.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
version=15.34.2
tools="$build/firebase-tools"
program="$build/tests/online_emulator_tests"

if [ ! -x "$program" ]; then
  echo "test-online: $program is missing; build first" >&2
  exit 1
fi
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "test-online: Node.js and npm are needed (scripts/bootstrap.sh installs them)" >&2
  exit 1
fi

installed=$(node -p "require('$tools/node_modules/firebase-tools/package.json').version" 2>/dev/null || true)
if [ "$installed" != "$version" ]; then
  echo "test-online: installing firebase-tools@$version into $tools"
  mkdir -p "$tools"
  npm install --prefix "$tools" --no-audit --no-fund --loglevel=error "firebase-tools@$version" >/dev/null
fi

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'; }
auth_port=$(free_port)
hub_port=$(free_port)
logging_port=$(free_port)
work=$(mktemp -d)
cat >"$work/firebase.json" <<JSON
{"emulators": {"auth": {"host": "127.0.0.1", "port": $auth_port},
               "hub": {"host": "127.0.0.1", "port": $hub_port},
               "logging": {"host": "127.0.0.1", "port": $logging_port},
               "ui": {"enabled": false}}}
JSON

emulator_pid=
stop_emulator() {
  if [ -n "$emulator_pid" ] && kill -0 "$emulator_pid" 2>/dev/null; then
    # The emulator runs in its own process group: end the whole group.
    kill -TERM -- "-$emulator_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$emulator_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$emulator_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_emulator EXIT
trap 'exit 130' INT TERM

(cd "$work" && FIREBASE_CLI_DISABLE_UPDATE_CHECK=true exec setsid "$tools/node_modules/.bin/firebase" \
   emulators:start --only auth --project demo-kelvash >"$work/emulator.log" 2>&1) &
emulator_pid=$!

base="http://127.0.0.1:$auth_port"
for _ in $(seq 600); do
  if curl -s -o /dev/null "$base/"; then break; fi
  if ! kill -0 "$emulator_pid" 2>/dev/null; then
    echo "test-online: the emulator did not start:" >&2
    cat "$work/emulator.log" >&2
    exit 1
  fi
  sleep 0.1
done
if ! curl -s -o /dev/null "$base/"; then
  echo "test-online: the emulator did not answer within 60 s" >&2
  cat "$work/emulator.log" >&2
  exit 1
fi

echo "test-online: auth emulator at $base"
KELVASH_AUTH_EMULATOR="$base" "$program"
