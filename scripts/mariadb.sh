#!/usr/bin/env bash
# Private MariaDB instance on loopback, owned by this checkout.
#   scripts/mariadb.sh start DIR [PORT]  start (initialising DIR when new); idempotent.
#                                        Without PORT the port remembered in DIR/port
#                                        is reused while it is free, else a free one
#                                        is picked and remembered.
#   scripts/mariadb.sh port DIR          print the port of the running instance
#   scripts/mariadb.sh stop DIR          stop the instance started from DIR
# INNODB_BUFFER_POOL sizes the buffer pool of an instance it starts (128M).
set -euo pipefail

cmd=${1:?usage: mariadb.sh start DIR [PORT] | port DIR | stop DIR}
dir=$(realpath -m "${2:?data directory}")
sock="$dir/mysqld.sock"
pidfile="$dir/mysqld.pid"
portfile="$dir/port"

running() { [[ -f $pidfile ]] && kill -0 "$(cat "$pidfile")" 2>/dev/null; }
answering() { mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1; }

source "$(dirname "$0")/ports.sh"

pick_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

case $cmd in
start)
  if running; then exit 0; fi
  mkdir -p "$dir"
  port=${3:-}
  if [[ -z $port ]]; then
    port=$(cat "$portfile" 2>/dev/null || true)
    if [[ -z $port ]] || ! port_free "$port"; then port=$(pick_port); fi
  fi
  echo "$port" >"$portfile"
  # Temporary tables live beside the data: a shared /tmp may be swept.
  mkdir -p "$dir/tmp"
  if [[ ! -d $dir/data/mysql ]]; then
    mariadb-install-db --no-defaults --user=root --datadir="$dir/data" \
      --auth-root-authentication-method=normal >"$dir/install.log" 2>&1
  fi
  # Own session and no inherited descriptors: Ctrl-C on the caller's terminal
  # must not kill the database, and a caller's output pipe must be able to close.
  # UTC session time keeps CURRENT_TIMESTAMP defaults in step with the UTC
  # values the server writes itself.
  setsid mariadbd --no-defaults --user=root --datadir="$dir/data" \
    --socket="$sock" --pid-file="$pidfile" --port="$port" \
    --bind-address=127.0.0.1 --skip-name-resolve \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    --default-time-zone=+00:00 \
    --innodb-buffer-pool-size="${INNODB_BUFFER_POOL:-128M}" --innodb-flush-log-at-trx-commit=2 \
    --max-connections=500 --log-error="$dir/error.log" --tmpdir="$dir/tmp" \
    </dev/null >/dev/null 2>&1 &
  child=$!
  for _ in $(seq 1 300); do
    if answering; then exit 0; fi
    kill -0 "$child" 2>/dev/null || break
    sleep 0.1
  done
  echo "MariaDB did not start on port $port; last lines of $dir/error.log:" >&2
  tail -n 20 "$dir/error.log" >&2 || true
  exit 1
  ;;
port)
  mariadb --no-defaults --socket="$sock" -uroot -N -B -e 'SELECT @@port'
  ;;
stop)
  if running; then
    pid=$(cat "$pidfile")
    kill "$pid"
    while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
  fi
  ;;
*)
  echo "usage: mariadb.sh start DIR [PORT] | port DIR | stop DIR" >&2
  exit 2
  ;;
esac
