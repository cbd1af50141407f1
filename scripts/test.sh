#!/usr/bin/env bash
# Runs every CTest test against a private test MariaDB under .local/testdb,
# separate from the development database, and stops it afterwards. Extra
# arguments go to ctest, e.g. `scripts/test.sh -R material`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

db_dir=.local/testdb
mkdir -p .local

# One run at a time per checkout: runs share the test server and build/.
exec 9>.local/test.lock
if ! flock -n 9; then
  echo "waiting for another test run in this checkout to finish..."
  flock 9
fi

trap 'bash scripts/mariadb.sh stop "$db_dir"' EXIT
trap 'exit 130' INT TERM
bash scripts/mariadb.sh start "$db_dir"
port=$(bash scripts/mariadb.sh port "$db_dir")

# Databases left behind by an interrupted run would only pile up.
client=(mariadb --no-defaults --socket="$db_dir/mysqld.sock" -uroot)
"${client[@]}" -N -B -e "SELECT schema_name FROM information_schema.schemata
  WHERE schema_name NOT IN ('mysql', 'information_schema', 'performance_schema', 'sys')" |
  while read -r name; do "${client[@]}" -e "DROP DATABASE \`$name\`" </dev/null; done

export WMS_TEST_DSN_BASE="root@tcp(127.0.0.1:$port)/"
export WMS_TEST_DB_PORT=$port
export WMS_SOURCE_DIR=$root
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure --no-tests=error \
  -j "${TEST_JOBS:-2}" --timeout "${TEST_TIMEOUT:-300}" "$@"
