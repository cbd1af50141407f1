#!/usr/bin/env bash
# What an authenticated request costs: GET /api/warehouses, GET /api/auth/me,
# a page of GET /api/materials and POST /api/units, each through the whole
# server against the statements it makes the server run (captured from the
# database's general log) sent straight to MariaDB, prepared once per
# connection; then the server's CPU per request under wrk, the memory the
# server keeps after very large list answers, and GET /api/health against
# nginx (bench/health/run.sh). Beside the server, GET /api/warehouses is
# also measured against floor_server: a thread per connection that only
# reads the request, runs the same statements and answers, which is the
# most any server can reach against the direct client here.
#
#   bench/api/run.sh [CASE...]     cases: warehouses me materials create-unit
#
# Starts a private MariaDB under .local/benchdb and the server from
# $BUILD_DIR (default: build) on loopback ports, seeds an organization with
# a warehouse, 20 units and 10,000 materials plus one with 300,000 units for
# the large answers, and stops both afterwards.
# Settings: CONNECTIONS (25), ROUND_SECONDS (5 per side and round),
# ROUNDS (3), COMPARE (1: the comparison above), FLOOR (1: the same for
# floor_server; needs COMPARE), WRK (1: the server's CPU
# per request under wrk), MEMORY (1: measure memory), HEALTH (1: compare
# with nginx);
# the server's own settings (HTTP_WORKER_THREADS, DB_MAX_OPEN_CONNS, ...)
# pass through from the environment.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${BUILD_DIR:-$repo/build}
db_name=wms_bench

targets=()
[[ ${COMPARE:-1} == 1 ]] && targets+=(api_bench)
[[ ${COMPARE:-1} == 1 && ${FLOOR:-1} == 1 ]] && targets+=(floor_server)
[[ -n ${SERVER_BIN:-} ]] || targets+=(wms-server)
((${#targets[@]} == 0)) || ninja -C "$build_dir" -j "${JOBS:-1}" "${targets[@]}" >/dev/null

source "$repo/bench/support/server.sh"
"${client[@]}" "$db_name" <"$repo/bench/support/organization.sql" >/dev/null
organization=$("${client[@]}" -N -B "$db_name" -e "SELECT id FROM organizations WHERE code = 'BENCH'")
if [[ ${MEMORY:-1} == 1 ]]; then
  "${client[@]}" "$db_name" >/dev/null <<'SQL'
INSERT INTO organizations (code, name) VALUES ('LARGE', '大公司');
INSERT INTO units (organization_id, code, name) SELECT LAST_INSERT_ID(), CONCAT('U', seq),
  CONCAT('计量单位 ', seq) FROM seq_1_to_300000;
SQL
  large=$("${client[@]}" -N -B "$db_name" -e "SELECT id FROM organizations WHERE code = 'LARGE'")
fi

call() {  # method, path, [body]
  curl -sf -X "$1" "http://127.0.0.1:$http_port$2" \
    -H "Authorization: Bearer $token" -H "X-Organization-ID: $organization" \
    ${3:+-H 'Content-Type: application/json' -d "$3"} >/dev/null
}
capture_warehouses() { call GET /api/warehouses; }
capture_me() { call GET /api/auth/me; }
capture_materials() { call GET '/api/materials?limit=20'; }
# The second call is the captured one; the code it carries is what
# api_bench turns into a parameter.
capture_create_unit() {
  if [[ -z ${captured_once:-} ]]; then
    captured_once=1
    call POST /api/units '{"code":"BENCHWARM","name":"基准单位","precision_scale":0}'
  else
    call POST /api/units '{"code":"BENCHCAPTURE","name":"基准单位","precision_scale":0}'
  fi
}

if [[ ${COMPARE:-1} == 1 ]]; then
  mkdir -p "$work/statements"
  capture_statements capture_warehouses "$work/statements/warehouses.sql"
  capture_statements capture_me "$work/statements/me.sql"
  capture_statements capture_materials "$work/statements/materials.sql"
  capture_statements capture_create_unit "$work/statements/create-unit.sql" with-transactions
  "${client[@]}" "$db_name" -e "DELETE FROM units WHERE code IN ('BENCHWARM', 'BENCHCAPTURE')"

fi

start_server
token=$(admin_token)
db_pid=$(cat "$db_dir/mysqld.pid")
echo "machine: $(nproc) cores; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
if [[ ${COMPARE:-1} == 1 ]]; then
  "$build_dir/bench/api/api_bench" "$http_port" "$token" "$organization" \
    "$db_port" "$db_name" "$work/statements" "${CONNECTIONS:-25}" \
    "${ROUND_SECONDS:-5}" "${ROUNDS:-3}" \
    "$server_pid" "$db_pid" "$@"
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
fi

if [[ ${COMPARE:-1} == 1 && ${FLOOR:-1} == 1 ]]; then
  floor_port=$(free_port)
  "$build_dir/bench/api/floor_server" "$floor_port" "$db_port" "$db_name" \
    "$work/statements/warehouses.sql" 2>>"$work/floor.err" &
  floor_pid=$!
  trap 'kill "$floor_pid" 2>/dev/null || true; bench_cleanup' EXIT
  for _ in $(seq 100); do
    curl -sf "http://127.0.0.1:$floor_port/" >/dev/null && break
    sleep 0.1
  done
  echo
  echo "== the floor: floor_server instead of the server (\"http\" below)"
  "$build_dir/bench/api/api_bench" "$floor_port" "$token" "$organization" \
    "$db_port" "$db_name" "$work/statements" "${CONNECTIONS:-25}" \
    "${ROUND_SECONDS:-5}" "${ROUNDS:-3}" "$floor_pid" "$db_pid" warehouses |
    grep -v '^  \|^$\|^=='
  kill "$floor_pid"
  wait "$floor_pid" 2>/dev/null || true
fi

# The server's own CPU per request when the load comes from one event-driven
# client thread (wrk) instead of a blocking thread per connection: the
# blocking client's threads must each be woken for their answer, and on
# loopback that wake-up is charged to the server's send.
if [[ ${WRK:-1} == 1 ]]; then
  command -v wrk >/dev/null || apt-get install -y wrk >/dev/null
  cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$server_pid/stat"; }
  echo
  echo "== GET /api/warehouses under wrk (1 thread, ${CONNECTIONS:-25} connections)"
  for _ in $(seq "${ROUNDS:-3}"); do
    before=$(cpu_ticks)
    requests=$(wrk -t1 -c"${CONNECTIONS:-25}" -d"${ROUND_SECONDS:-5}s" \
      -H "Authorization: Bearer $token" -H "X-Organization-ID: $organization" \
      "http://127.0.0.1:$http_port/api/warehouses" | awk '/requests in/ { print $1 }')
    ticks=$(($(cpu_ticks) - before))
    awk -v r="$requests" -v t="$ticks" -v hz="$(getconf CLK_TCK)" -v s="${ROUND_SECONDS:-5}" \
      'BEGIN { printf "%6d requests/s  server %.0f us CPU/request\n", r / s, t / hz * 1e6 / r }'
  done
fi

rss_mb() { awk '/^VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$server_pid/status"; }
if [[ ${MEMORY:-1} == 1 ]]; then
  echo
  echo "== memory: 4 times 8 concurrent GET /api/units of 300,000 units"
  sleep 2
  idle=$(rss_mb)
  for _ in 1 2 3 4; do
    pids=()
    for _ in $(seq 8); do
      curl -sf "http://127.0.0.1:$http_port/api/units" -H "Authorization: Bearer $token" \
        -H "X-Organization-ID: $large" -o /dev/null &
      pids+=($!)
    done
    wait "${pids[@]}"
  done
  size=$(curl -sf "http://127.0.0.1:$http_port/api/units" -H "Authorization: Bearer $token" \
    -H "X-Organization-ID: $large" | wc -c)
  peak=$(awk '/^VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$server_pid/status")
  sleep 2
  echo "answer $((size / 1024 / 1024)) MB; resident: before $idle MB, peak $peak MB, 2 s after $(rss_mb) MB"
fi

if [[ ${HEALTH:-1} == 1 ]]; then
  echo
  echo "== GET /api/health against nginx"
  bash "$repo/bench/health/run.sh" --port "$http_port"
fi
