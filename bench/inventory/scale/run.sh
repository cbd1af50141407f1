#!/usr/bin/env bash
# The stock pages at scale: seeds one organization with 10,000 materials and
# LOGS stock logs (with matching balances and some warning rules), then
# prints the seeding time, the EXPLAIN of every statement each page runs,
# and p50/p99 of one page of each list through the whole server.
#
#   bench/inventory/scale/run.sh
#
# Starts a private MariaDB under .local/benchdb and the server from
# $BUILD_DIR (default: build) on loopback ports, and stops both afterwards.
# Settings: REQUESTS per page (200), LOGS (1000000), BUFFER_POOL (2G: the
# MariaDB's InnoDB buffer pool, sized to hold the pages' working set at
# 10,000,000 logs, as a production database is sized to its data).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
build_dir=${BUILD_DIR:-$repo/build}
db_name=wms_scale
requests=${REQUESTS:-200}
logs=${LOGS:-1000000}
BUFFER_POOL=${BUFFER_POOL:-2G}

ninja -C "$build_dir" wms-server >/dev/null

source "$repo/bench/support/server.sh"
seed_start=$(date +%s.%N)
sed "s/@LOGS@/$logs/g" "$here/seed.sql" | "${client[@]}" "$db_name" >/dev/null
"${client[@]}" "$db_name" >/dev/null <"$repo/scripts/upgrades/2026-12-18-ledger-tallies.sql"
"${client[@]}" "$db_name" >/dev/null <"$repo/scripts/upgrades/2026-12-20-category-stock-tallies.sql"
"${client[@]}" "$db_name" >/dev/null -e "ANALYZE TABLE stock_log_blocks, stock_log_material_blocks"
seed_end=$(date +%s.%N)
printf 'seeded in %.1f s: ' "$(echo "$seed_end - $seed_start" | bc)"
"${client[@]}" -N -B "$db_name" -e "SELECT CONCAT(
  (SELECT COUNT(*) FROM materials), ' materials, ',
  (SELECT COUNT(*) FROM stock_logs), ' stock logs, ',
  (SELECT COUNT(*) FROM inventory_balances), ' balances, ',
  (SELECT COUNT(*) FROM stock_warning_rules), ' warning rules')"
read -r organization heavy < <("${client[@]}" -N -B "$db_name" -e "
  SELECT o.id, MIN(m.id) FROM organizations o JOIN materials m ON m.organization_id = o.id
  WHERE o.code = 'SCALE' GROUP BY o.id")

# Statements prepared while the general log is on are logged with their
# values, so the server starts under the log.
"${client[@]}" -e "SET GLOBAL log_output = 'TABLE'; SET GLOBAL general_log = 'ON'"
start_server
token=$(admin_token)

pages=(
  "stock=/api/stock"
  "stock/warning=/api/stock/warning"
  "stock/logs first=/api/stock/logs"
  "stock/logs offset 500000=/api/stock/logs?offset=500000"
  "stock/logs/:id first=/api/stock/logs/$heavy"
  "stock/logs/:id offset 50000=/api/stock/logs/$heavy?offset=50000"
  "dashboard=/api/dashboard"
)

echo
echo "== EXPLAIN of the statements of each page (after the access checks)"
for page in "${pages[@]}"; do
  "${client[@]}" -e "TRUNCATE TABLE mysql.general_log"
  curl -sf "http://127.0.0.1:$http_port${page#*=}" -H "Authorization: Bearer $token" \
    -H "X-Organization-ID: $organization" >/dev/null
  echo
  echo "-- ${page%%=*}"
  "${client[@]}" -N -B --raw -e "SELECT CONVERT(argument USING utf8mb4) FROM mysql.general_log
    WHERE command_type = 'Execute' AND (argument LIKE '%stock%' OR argument LIKE '%inventory%')
    ORDER BY event_time" | while IFS= read -r statement; do
    echo "$statement"
    "${client[@]}" -t "$db_name" -e "EXPLAIN $statement"
  done
done
"${client[@]}" -e "SET GLOBAL general_log = 'OFF'; TRUNCATE TABLE mysql.general_log"

echo
echo "== latency, $requests requests per page after a tenth more to warm up"
python3 "$here/latency.py" "$http_port" "$token" "$organization" "$requests" "${pages[@]}"
