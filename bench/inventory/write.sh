#!/usr/bin/env bash
# POST /api/inbound with one line (a receipt of 1 unit of one material)
# through the whole server (token, organization check, line and warehouse
# checks, one transaction, the event) against the same statements sent
# straight to MariaDB in one transaction, in one run.
#
#   bench/inventory/write.sh
#
# Starts a private MariaDB under .local/benchdb and the server from
# $BUILD_DIR (default: build) on loopback ports, seeds one organization with
# a warehouse, a location and a material, and stops both afterwards.
# Settings: CONNECTIONS (25), ROUND_SECONDS (10 per side and round),
# ROUNDS (3).
#
#   LINE_ORDERS=opposite bench/inventory/write.sh
#
# instead seeds two organizations with two materials each and has the
# clients post two-line receipts, half of them naming the lines in the
# opposite order (bench/inventory/contention_bench.cpp): orders and
# deadlock retries per second, ROUNDS runs of ROUND_SECONDS. SERVER_BIN
# measures another server binary.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${BUILD_DIR:-$repo/build}
db_name=wms_bench
connections=${CONNECTIONS:-25}
seconds=${ROUND_SECONDS:-10}
rounds=${ROUNDS:-3}

ninja -C "$build_dir" wms-server inventory_write_bench \
  inventory_contention_bench >/dev/null

source "$repo/bench/support/server.sh"

if [[ ${LINE_ORDERS:-} == opposite ]]; then
  seeded=()
  for code in BENCH1 BENCH2; do
    "${client[@]}" "$db_name" <<SQL
INSERT INTO organizations (code, name) VALUES ('$code', '基准公司');
SET @org = LAST_INSERT_ID();
INSERT INTO warehouses (organization_id, code, name) VALUES (@org, 'W1', '主仓');
INSERT INTO warehouse_locations (warehouse_id, code, name) VALUES (LAST_INSERT_ID(), 'L1', '货架');
INSERT INTO materials (organization_id, material_code, name, spec, unit, status, version)
  VALUES (@org, 'BM1', '六角螺栓', '', 'pcs', 'active', 1), (@org, 'BM2', '螺母', '', 'pcs', 'active', 1);
SQL
    seeded+=($("${client[@]}" -N -B "$db_name" -e "
      SELECT o.id, MIN(m.id), MAX(m.id) FROM organizations o
      JOIN materials m ON m.organization_id = o.id WHERE o.code = '$code' GROUP BY o.id"))
  done
  start_server
  token=$(admin_token)
  for _ in $(seq "$rounds"); do
    "$build_dir/bench/inventory/inventory_contention_bench" "$http_port" \
      "$token" "$db_port" "$db_name" "$connections" "$seconds" "${seeded[@]}"
  done
  exit 0
fi
"${client[@]}" "$db_name" >/dev/null <<'SQL'
INSERT INTO organizations (code, name) VALUES ('BENCH', '基准公司');
SET @org = LAST_INSERT_ID();
INSERT INTO warehouses (organization_id, code, name) VALUES (@org, 'W1', '主仓');
INSERT INTO warehouse_locations (warehouse_id, code, name) VALUES (LAST_INSERT_ID(), 'L1', '货架');
INSERT INTO material_categories (organization_id, code, name) VALUES (@org, 'RAW', '原料');
INSERT INTO material_categories (organization_id, code, name, parent_id)
  VALUES (@org, 'STEEL', '钢材', LAST_INSERT_ID());
INSERT INTO materials (organization_id, material_code, name, spec, category_id, unit, status, version)
  VALUES (@org, 'BM00001', '六角螺栓', 'M8 x 30', LAST_INSERT_ID(), 'pcs', 'active', 1);
SQL
organization=$("${client[@]}" -N -B "$db_name" -e "SELECT id FROM organizations WHERE code = 'BENCH'")
material=$("${client[@]}" -N -B "$db_name" -e "SELECT id FROM materials WHERE material_code = 'BM00001'")

receive() {
  curl -sf "http://127.0.0.1:$http_port/api/inbound" \
    -H "Authorization: Bearer $token" -H "X-Organization-ID: $organization" \
    -H 'Content-Type: application/json' \
    -d "{\"handler\":\"基准\",\"supplier\":\"供应商\",\"items\":[{\"material_id\":$material,\"quantity\":1}]}" \
    >/dev/null
}

capture_statements receive "$work/statements.sql" with-transactions

start_server
"$build_dir/bench/inventory/inventory_write_bench" "$http_port" "$token" \
  "$organization" "$material" "$db_port" "$db_name" "$work/statements.sql" \
  "$connections" "$seconds" "$rounds" "$server_pid" "$(cat "$db_dir/mysqld.pid")"
