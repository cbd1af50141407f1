#!/usr/bin/env bash
# A soak: CLIENTS keep-alive connections (256) send a realistic mix for
# SECONDS (60) per run, RUNS times (3) against one server process, while
# WS_CLIENTS WebSocket clients (64) stay connected; see soak_bench.cpp for
# the mix and the report. Afterwards the ledger is checked in SQL
# (ledger.sql).
#
#   CLIENTS=256 SECONDS=60 RUNS=3 WS_CLIENTS=64 bench/soak/run.sh
#
# Starts a private MariaDB under .local/benchdb and the server from
# $BUILD_DIR (default: build) on loopback ports, seeds one organization with
# a warehouse, MATERIALS materials (300) with opening balances and warning
# rules, and MEMBERS member accounts (8), and stops both afterwards.

# Bash counts SECONDS up from its value at start (0 when unset), so it is
# read first.
seconds=$SECONDS
set -euo pipefail
((seconds > 0)) || seconds=60

repo=$(cd "$(dirname "$0")/../.." && pwd)
here=$repo/bench/soak
build_dir=${BUILD_DIR:-$repo/build}
db_name=wms_soak
clients=${CLIENTS:-256}
runs=${RUNS:-3}
ws_clients=${WS_CLIENTS:-64}
materials=${MATERIALS:-300}
members=${MEMBERS:-8}

ninja -C "$build_dir" wms-server soak_bench >/dev/null
# One descriptor per connection on both sides.
ulimit -n "$(ulimit -Hn)"

source "$repo/bench/support/server.sh"
source "$here/seed.sh"
seed_soak_organization
start_server
token=$(admin_token)
create_soak_members "$http_port" "$token"

"$build_dir/bench/soak/soak_bench" "$http_port" "$token" "$work/members" \
  "$organization" "$work/materials" "$clients" "$seconds" "$runs" "$ws_clients" \
  "$server_pid" "$(cat "$db_dir/mysqld.pid")"

echo
echo "== ledger"
"${client[@]}" -t "$db_name" <"$here/ledger.sql"
# WebSocket clients coming and going are routine.
echo
echo "== server log: $(wc -l <"$work/server.err") lines; the last 20 of the others:"
grep -v -e 'WebSocket 客户端已' -e 'WebSocket error: close 1000' "$work/server.err" | tail -20 || true
