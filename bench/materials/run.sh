#!/usr/bin/env bash
# GET /api/materials (one page of 20, newest first) at 10,000 materials,
# through the whole server (token, organization check, count and page)
# against the same statements sent straight to MariaDB, in one run.
#
#   bench/materials/run.sh
#
# Starts a private MariaDB under .local/benchdb and the server from
# $BUILD_DIR (default: build) on loopback ports, seeds one organization with
# 10,000 materials, and stops both afterwards.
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
"${client[@]}" "$db_name" >/dev/null <<'SQL'
INSERT INTO organizations (code, name) VALUES ('BENCH', '基准公司');
SET @org = LAST_INSERT_ID();
INSERT INTO material_categories (organization_id, code, name) VALUES (@org, 'RAW', '原料');
INSERT INTO material_categories (organization_id, code, name, parent_id)
  VALUES (@org, 'STEEL', '钢材', LAST_INSERT_ID());
SET @category = LAST_INSERT_ID();
INSERT INTO materials (organization_id, material_code, name, spec, category_id, unit, status, version)
  SELECT @org, CONCAT('BM', LPAD(seq, 5, '0')), CONCAT('六角螺栓 ', seq), 'M8 x 30', @category,
         'pcs', 'active', 1
  FROM seq_1_to_10000;
ANALYZE TABLE materials;
SQL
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
