#!/usr/bin/env bash
# WebSocket fan-out: CLIENTS clients of one organization (default 1000), one
# event, then RATE events per second (10) for SECONDS (30); see
# websocket_bench.cpp. Runs against a private MariaDB under .local/benchdb,
# stopped afterwards. Settings: BUILD_DIR (default: build).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${BUILD_DIR:-$repo/build}
cd "$repo"

ninja -C "$build_dir" websocket_bench >/dev/null

db_dir=.local/benchdb
trap 'bash scripts/mariadb.sh stop "$db_dir"' EXIT
bash scripts/mariadb.sh start "$db_dir"
port=$(bash scripts/mariadb.sh port "$db_dir")
client=(mariadb --no-defaults --socket="$db_dir/mysqld.sock" -uroot)
"${client[@]}" -e "DROP DATABASE IF EXISTS wms_bench; CREATE DATABASE wms_bench"
"${client[@]}" wms_bench <scripts/init.sql

log=$(mktemp)
if ! DB_DSN="root@tcp(127.0.0.1:$port)/wms_bench" \
  "$build_dir/bench/websocket/websocket_bench" 2>"$log"; then
  tail -20 "$log" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
