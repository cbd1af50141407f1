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
db_dir=$repo/.local/benchdb
db_name=wms_bench
connections=${CONNECTIONS:-25}
seconds=${ROUND_SECONDS:-10}
rounds=${ROUNDS:-3}

ninja -C "$build_dir" wms-server materials_bench >/dev/null

work=$(mktemp -d)
server_pid=
cleanup() {
  if [[ -n $server_pid ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  bash "$repo/scripts/mariadb.sh" stop "$db_dir"
  rm -rf "$work"
}
trap cleanup EXIT

bash "$repo/scripts/mariadb.sh" start "$db_dir"
db_port=$(bash "$repo/scripts/mariadb.sh" port "$db_dir")
client=(mariadb --no-defaults --socket="$db_dir/mysqld.sock" -uroot)

"${client[@]}" -e "DROP DATABASE IF EXISTS $db_name; CREATE DATABASE $db_name
  CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci"
"${client[@]}" "$db_name" <"$repo/scripts/init.sql"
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

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
http_port=$(free_port)
jwt_secret=$(openssl rand -hex 32)
admin_password=$(openssl rand -hex 12)
start_server() {
  (
    cd "$work"
    DB_DSN="root@tcp(127.0.0.1:$db_port)/$db_name" APP_PORT=$http_port \
      JWT_SECRET=$jwt_secret DEFAULT_ADMIN_PASSWORD=$admin_password \
      DEFAULT_USER_PASSWORD=$(openssl rand -hex 12) \
      exec "$build_dir/wms-server" >>"$work/requests.log" 2>>"$work/server.err"
  ) &
  server_pid=$!
  for _ in $(seq 300); do
    curl -sf "http://127.0.0.1:$http_port/api/health" >/dev/null && return
    sleep 0.1
  done
  echo "the server did not start; see $work/server.err" >&2
  exit 1
}
stop_server() {
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=
}
page() {
  curl -sf "http://127.0.0.1:$http_port/api/materials" \
    -H "Authorization: Bearer $token" -H "X-Organization-ID: $organization" >/dev/null
}

# The statements of one page request, with their values: the database logs
# them so only for statements prepared while its general log is on, so a
# first server prepares them under the log and a second one, prepared
# without it, is measured.
"${client[@]}" -e "SET GLOBAL log_output = 'TABLE'; SET GLOBAL general_log = 'ON'"
start_server
token=$(curl -sf "http://127.0.0.1:$http_port/api/auth/login" \
  -H 'Content-Type: application/json' \
  -d "{\"username\":\"admin\",\"password\":\"$admin_password\"}" |
  python3 -c 'import json, sys; print(json.load(sys.stdin)["data"]["token"])')
page
"${client[@]}" -e "TRUNCATE TABLE mysql.general_log"
page
"${client[@]}" -e "SET GLOBAL general_log = 'OFF'"
"${client[@]}" -N -B --raw -e "SELECT CONVERT(argument USING utf8mb4) FROM mysql.general_log
  WHERE command_type = 'Execute'" >"$work/statements.sql"
"${client[@]}" -e "TRUNCATE TABLE mysql.general_log"
stop_server

start_server
"$build_dir/bench/materials/materials_bench" "$http_port" "$token" "$organization" \
  "$db_port" "$db_name" "$work/statements.sql" "$connections" "$seconds" "$rounds" \
  "$server_pid" "$(cat "$db_dir/mysqld.pid")"
