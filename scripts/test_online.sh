#!/usr/bin/env bash
# The online clients against independent servers that run offline:
#  - the backend's authentication emulator (firebase-tools, pinned) for the
#    sign-in client: online_emulator_tests;
#  - an independent realtime-database server (firebase-server, pinned, with
#    the firebase package it needs) for storage, which keeps values as the
#    real database does: database_server_tests, through the REST database
#    client and the cloud save.
# Both are installed into the build folder with npm (once), started on free
# loopback ports and stopped whatever the tests' outcome.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
tools_version=15.34.2
server_version=1.1.0
client_version=7.24.0
tools="$build/firebase-tools"
dbserver="$build/firebase-server"
program="$build/tests/online_emulator_tests"
dbprogram="$build/tests/database_server_tests"

for p in "$program" "$dbprogram"; do
  if [ ! -x "$p" ]; then
    echo "test-online: $p is missing; build first" >&2
    exit 1
  fi
done
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "test-online: Node.js and npm are needed (scripts/bootstrap.sh installs them)" >&2
  exit 1
fi

version_in() { node -p "require('$1/node_modules/$2/package.json').version" 2>/dev/null || true; }
if [ "$(version_in "$tools" firebase-tools)" != "$tools_version" ]; then
  echo "test-online: installing firebase-tools@$tools_version into $tools"
  mkdir -p "$tools"
  npm install --prefix "$tools" --no-audit --no-fund --loglevel=error "firebase-tools@$tools_version" >/dev/null
fi
if [ "$(version_in "$dbserver" firebase-server)" != "$server_version" ] ||
   [ "$(version_in "$dbserver" firebase)" != "$client_version" ]; then
  echo "test-online: installing firebase-server@$server_version and firebase@$client_version into $dbserver"
  mkdir -p "$dbserver"
  npm install --prefix "$dbserver" --no-audit --no-fund --loglevel=error \
    "firebase-server@$server_version" "firebase@$client_version" >/dev/null
fi

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'; }
auth_port=$(free_port)
hub_port=$(free_port)
logging_port=$(free_port)
db_port=$(free_port)
work=$(mktemp -d)
cat >"$work/firebase.json" <<JSON
{"emulators": {"auth": {"host": "127.0.0.1", "port": $auth_port},
               "hub": {"host": "127.0.0.1", "port": $hub_port},
               "logging": {"host": "127.0.0.1", "port": $logging_port},
               "ui": {"enabled": false}}}
JSON

emulator_pid=
db_pid=
stop_group() {
  local pid=$1
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    # Each server runs in its own process group: end the whole group.
    kill -TERM -- "-$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$pid" 2>/dev/null || true
  fi
}
stop_servers() {
  stop_group "$emulator_pid"
  stop_group "$db_pid"
  rm -rf "$work"
}
trap stop_servers EXIT
trap 'exit 130' INT TERM

(cd "$work" && FIREBASE_CLI_DISABLE_UPDATE_CHECK=true exec setsid "$tools/node_modules/.bin/firebase" \
   emulators:start --only auth --project demo-kelvash >"$work/emulator.log" 2>&1) &
emulator_pid=$!
(cd "$work" && exec setsid "$dbserver/node_modules/.bin/firebase-server" -e -p "$db_port" -a 127.0.0.1 \
   >"$work/database.log" 2>&1) &
db_pid=$!

# wait_for NAME URL PID LOG: until URL answers, at most 60 s.
wait_for() {
  for _ in $(seq 600); do
    if curl -s -o /dev/null "$2"; then return 0; fi
    if ! kill -0 "$3" 2>/dev/null; then
      echo "test-online: the $1 did not start:" >&2
      cat "$4" >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "test-online: the $1 did not answer within 60 s" >&2
  cat "$4" >&2
  exit 1
}

base="http://127.0.0.1:$auth_port"
database="http://127.0.0.1:$db_port"
wait_for "auth emulator" "$base/" "$emulator_pid" "$work/emulator.log"
wait_for "database server" "$database/.json" "$db_pid" "$work/database.log"

status=0
echo "test-online: auth emulator (firebase-tools $tools_version) at $base"
KELVASH_AUTH_EMULATOR="$base" "$program" || status=1
echo "test-online: database server (firebase-server $server_version, firebase $client_version) at $database"
KELVASH_DATABASE_SERVER="$database" "$dbprogram" || status=1
if [ "$status" -ne 0 ]; then
  echo "test-online: the database server's log:" >&2
  tail -n 40 "$work/database.log" >&2 || true
fi
exit "$status"
