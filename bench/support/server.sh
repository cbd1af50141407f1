# Sourced by the benchmark scripts after they set `repo`, `build_dir` and
# `db_name`: starts a private MariaDB under .local/benchdb (stopped on exit,
# with the server and the scratch directory `work`), loads an empty
# database from scripts/init.sql, and offers the server on a loopback port.
# SERVER_BIN names another server binary to measure (default:
# $build_dir/wms-server), e.g. a copy of an earlier build. BUFFER_POOL sizes
# the MariaDB's InnoDB buffer pool (128M); an instance already running keeps
# its own.

db_dir=$repo/.local/benchdb
work=$(mktemp -d)
server_pid=
bench_cleanup() {
  if [[ -n $server_pid ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  bash "$repo/scripts/mariadb.sh" stop "$db_dir"
  rm -rf "$work"
}
trap bench_cleanup EXIT

INNODB_BUFFER_POOL=${BUFFER_POOL:-128M} bash "$repo/scripts/mariadb.sh" start "$db_dir"
db_port=$(bash "$repo/scripts/mariadb.sh" port "$db_dir")
client=(mariadb --no-defaults --socket="$db_dir/mysqld.sock" -uroot)

"${client[@]}" -e "DROP DATABASE IF EXISTS $db_name; CREATE DATABASE $db_name
  CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci"
"${client[@]}" "$db_name" <"$repo/scripts/init.sql"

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
      exec "${SERVER_BIN:-$build_dir/wms-server}" >>"$work/requests.log" 2>>"$work/server.err"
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
admin_token() {
  curl -sf "http://127.0.0.1:$http_port/api/auth/login" \
    -H 'Content-Type: application/json' \
    -d "{\"username\":\"admin\",\"password\":\"$admin_password\"}" |
    python3 -c 'import json, sys; print(json.load(sys.stdin)["data"]["token"])'
}

# The statements one call of `$1` makes the server execute, one per line
# with their values, into file `$2`. The database logs values so only for
# statements prepared while its general log is on, so a first server
# prepares them under the log (and is stopped); measure with a second one.
# Sets `token`. With `$3` = with-transactions, START TRANSACTION and COMMIT
# are kept.
capture_statements() {
  local request=$1 out=$2 kinds="'Execute'"
  [[ ${3:-} == with-transactions ]] &&
    kinds="'Execute', 'Query'"
  "${client[@]}" -e "SET GLOBAL log_output = 'TABLE'; SET GLOBAL general_log = 'ON'"
  start_server
  token=$(admin_token)
  "$request"
  "${client[@]}" -e "TRUNCATE TABLE mysql.general_log"
  "$request"
  "${client[@]}" -e "SET GLOBAL general_log = 'OFF'"
  "${client[@]}" -N -B --raw -e "SELECT CONVERT(argument USING utf8mb4)
    FROM mysql.general_log WHERE command_type IN ($kinds) AND
    (command_type = 'Execute' OR argument IN ('START TRANSACTION', 'COMMIT'))
    ORDER BY event_time" >"$out"
  "${client[@]}" -e "TRUNCATE TABLE mysql.general_log"
  stop_server
}
