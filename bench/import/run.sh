#!/usr/bin/env bash
# Spreadsheet imports of 10,000 rows through the whole server: a dry run
# and the import of a material sheet (a tenth of its rows numbered by a
# code rule), the same sheet again (every row skipped), and an opening
# balance of 10,000 rows (twenty receipts); their times and the server's
# peak memory.
#
#   bench/import/run.sh
#
# Starts a private MariaDB under .local/benchdb and the server from
# $BUILD_DIR (default: build) on loopback ports, seeds one organization
# (bench/support/organization.sql) and stops both afterwards. ROUNDS (1)
# imports that many sheets of fresh codes.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${BUILD_DIR:-$repo/build}
db_name=wms_bench
rounds=${ROUNDS:-1}

ninja -C "$build_dir" wms-server import_bench >/dev/null

source "$repo/bench/support/server.sh"
"${client[@]}" "$db_name" <"$repo/bench/support/organization.sql" >/dev/null
"${client[@]}" "$db_name" -e "INSERT INTO code_rules (organization_id,
  category_id, prefix, sequence_length, next_sequence)
  SELECT organization_id, id, 'BR', 5, 1 FROM material_categories WHERE code = 'STEEL'"
organization=$("${client[@]}" -N -B "$db_name" -e "SELECT id FROM organizations WHERE code = 'BENCH'")

start_server
token=$(admin_token)
"$build_dir/bench/import/import_bench" "$http_port" "$token" "$organization" \
  "$db_port" "$db_name" 1 0 "$rounds" "$server_pid" "$(cat "$db_dir/mysqld.pid")"
