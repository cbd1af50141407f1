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
"${client[@]}" "$db_name" >/dev/null <<SQL
INSERT INTO organizations (code, name) VALUES ('SOAK', '压测公司');
SET @org = LAST_INSERT_ID();
INSERT INTO warehouses (organization_id, code, name) VALUES (@org, 'W1', '主仓');
SET @warehouse = LAST_INSERT_ID();
INSERT INTO warehouse_locations (warehouse_id, code, name) VALUES (@warehouse, 'L1', '货架');
SET @location = LAST_INSERT_ID();
INSERT INTO material_categories (organization_id, code, name) VALUES (@org, 'RAW', '原料');
SET @category = LAST_INSERT_ID();
INSERT INTO materials (organization_id, material_code, name, spec, category_id, unit, status, version)
  SELECT @org, CONCAT('SM', LPAD(seq, 5, '0')), CONCAT('物料 ', seq), 'M8 x 30', @category,
         'pcs', 'active', 1
  FROM seq_1_to_$materials;
-- Opening balances of 0 to 50; a tenth of the materials have none yet.
INSERT INTO inventory_balances (organization_id, warehouse_id, location_id, material_id, on_hand)
  SELECT @org, @warehouse, @location, id, id * 7 % 51 FROM materials
  WHERE organization_id = @org AND id % 10 <> 0;
INSERT INTO stock_warning_rules (organization_id, warehouse_id, material_id, minimum_available)
  SELECT @org, @warehouse, id, 30 FROM materials WHERE organization_id = @org AND id % 3 = 0;
CREATE TABLE soak_opening AS
  SELECT organization_id, warehouse_id, location_id, material_id, on_hand FROM inventory_balances;
SQL
organization=$("${client[@]}" -N -B "$db_name" -e "SELECT id FROM organizations WHERE code = 'SOAK'")
role=$("${client[@]}" -N -B "$db_name" -e "SELECT id FROM roles WHERE code = 'warehouse_admin'")
"${client[@]}" -N -B "$db_name" -e "SELECT id FROM materials WHERE organization_id = $organization" \
  >"$work/materials"

start_server
token=$(admin_token)
api() {
  curl -sf "http://127.0.0.1:$http_port$1" -H 'Content-Type: application/json' "${@:2}"
}
for i in $(seq "$members"); do
  password=$(openssl rand -hex 12)
  api /api/users -H "Authorization: Bearer $token" -d "{\"username\":\"soak$i\",
    \"password\":\"$password\",\"role_ids\":[$role],\"organization_ids\":[$organization],
    \"default_organization_id\":$organization}" >/dev/null
  api /api/auth/login -d "{\"username\":\"soak$i\",\"password\":\"$password\"}" |
    python3 -c 'import json, sys; print(json.load(sys.stdin)["data"]["token"])'
done >"$work/members"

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
