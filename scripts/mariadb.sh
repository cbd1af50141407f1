#!/usr/bin/env bash
# Private MariaDB instance on loopback, owned by this checkout.
#   scripts/mariadb.sh start DIR PORT   start (initialising DIR when new); idempotent
#   scripts/mariadb.sh stop DIR         stop the instance started from DIR
set -euo pipefail

cmd=${1:?usage: mariadb.sh start DIR PORT | stop DIR}
dir=$(realpath -m "${2:?data directory}")
sock="$dir/mysqld.sock"
pidfile="$dir/mysqld.pid"

running() { [[ -f $pidfile ]] && kill -0 "$(cat "$pidfile")" 2>/dev/null; }

case $cmd in
start)
  port=${3:?port}
  if running; then exit 0; fi
  mkdir -p "$dir"
  if [[ ! -d $dir/data/mysql ]]; then
    mariadb-install-db --no-defaults --user=root --datadir="$dir/data" \
      --auth-root-authentication-method=normal >"$dir/install.log" 2>&1
  fi
  mariadbd --no-defaults --user=root --datadir="$dir/data" \
    --socket="$sock" --pid-file="$pidfile" --port="$port" \
    --bind-address=127.0.0.1 --skip-name-resolve \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    --innodb-buffer-pool-size=128M --innodb-flush-log-at-trx-commit=2 \
    --max-connections=500 --log-error="$dir/error.log" &
  for _ in $(seq 1 300); do
    if mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1; then
      exit 0
    fi
    sleep 0.1
  done
  echo "MariaDB did not start; see $dir/error.log" >&2
  exit 1
  ;;
stop)
  if running; then
    pid=$(cat "$pidfile")
    kill "$pid"
    while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
  fi
  ;;
*)
  echo "usage: mariadb.sh start DIR PORT | stop DIR" >&2
  exit 2
  ;;
esac
