#!/usr/bin/env bash
# GET /api/materials (one page of 20, newest first) at 10,000 materials,
# through the whole server (token, organization check, count and page)
# against the same statements sent straight to MariaDB, in one run.
#
#   bench/materials/run.sh
#
# Starts a private MariaDB under .local/benchdb and the server from
# $BUILD_DIR (default: build) on loopback ports, seeds one organization with
# 10,000 materials (bench/support/organization.sql), and stops both
# afterwards.
# Settings: CONNECTIONS (25), ROUND_SECONDS (10 per side and round),
# ROUNDS (3).
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${BUILD_DIR:-$repo/build}
db_name=wms_bench
connections=${CONNECTIONS:-25}
seconds=${ROUND_SECONDS:-10}
rounds=${ROUNDS:-3}

ninja -C "$build_dir" wms-server materials_bench >/dev/null

source "$repo/bench/support/server.sh"
"${client[@]}" "$db_name" <"$repo/bench/support/organization.sql" >/dev/null
organization=$("${client[@]}" -N -B "$db_name" -e "SELECT id FROM organizations WHERE code = 'BENCH'")

page() {
  curl -sf "http://127.0.0.1:$http_port/api/materials" \
    -H "Authorization: Bearer $token" -H "X-Organization-ID: $organization" >/dev/null
}

capture_statements page "$work/statements.sql"

start_server
"$build_dir/bench/materials/materials_bench" "$http_port" "$token" "$organization" \
  "$db_port" "$db_name" "$work/statements.sql" "$connections" "$seconds" "$rounds" \
  "$server_pid" "$(cat "$db_dir/mysqld.pid")"
