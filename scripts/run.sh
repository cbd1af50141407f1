#!/usr/bin/env bash
# Runs the server from the checkout. Without DB_DSN it uses a private MariaDB
# under .local/db (schema loaded on first use); with DB_DSN that database is
# used as it is. Secrets come from the environment, else from .local/dev.env,
# which is generated once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

dev_env=.local/dev.env
db_dir=.local/db
db_name=wms

start_private_database() {
  bash scripts/mariadb.sh start "$db_dir"
  local port tables
  port=$(bash scripts/mariadb.sh port "$db_dir")
  local client=(mariadb --no-defaults --socket="$db_dir/mysqld.sock" -uroot)
  "${client[@]}" -e "CREATE DATABASE IF NOT EXISTS $db_name CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci"
  tables=$("${client[@]}" -N -B -e "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = '$db_name'")
  if [[ $tables == 0 ]]; then
    "${client[@]}" "$db_name" <scripts/init.sql
    echo "Loaded scripts/init.sql into the private database $db_name."
  fi
  echo "Private MariaDB on 127.0.0.1:$port (data in $db_dir; stop it with make db-stop)."
  export DB_DSN="root@tcp(127.0.0.1:$port)/$db_name?charset=utf8mb4&parseTime=true"
}

source scripts/dev-env.sh
use_dev_env "$dev_env"

[[ -z ${DB_DSN:-} ]] && start_private_database
export APP_PORT=${APP_PORT:-8082}

if [[ ! -x build/wms-server ]]; then
  echo "build/wms-server was not built; see the output of make build" >&2
  exit 1
fi
mkdir -p uploads
echo "Serving http://localhost:$APP_PORT/ (Ctrl-C stops the server)."
exec build/wms-server
