#!/usr/bin/env bash
# Throughput of GET /api/health against nginx returning the same 15 bytes
# with the same content type, measured in one run on this machine.
#
#   bench/health/run.sh --port PORT   a wms server already on 127.0.0.1:PORT
#   bench/health/run.sh --server      starts $BUILD_DIR/wms-server; the caller
#                                     provides DB_DSN, JWT_SECRET and the
#                                     DEFAULT_*_PASSWORD settings
#   bench/health/run.sh --engine      starts the engine alone
#                                     (ninja -C $BUILD_DIR engine_bench)
#
# Settings: BUILD_DIR (default: build), DURATION (10s), CONNECTIONS (64),
# WRK_THREADS (2), NGINX_WORKERS (2), ROUNDS (3).
#
# Fairness: the server runs two I/O threads, so nginx gets two worker
# processes, the same share of the two cores. Both log every request to a
# file through a buffer (nginx: buffer=64k flush=1s); wrk shares the cores
# with whichever side is measured. Rounds alternate between the two sides
# and the ratio is of the means, so load from elsewhere weighs on both.
# Each side's CPU time per request is reported too: unlike requests per
# second it hardly moves when other work competes for the cores. (With
# --port the server's CPU time is read only if `ss` can name its process.)
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${BUILD_DIR:-$repo/build}
duration=${DURATION:-10s}
connections=${CONNECTIONS:-64}
wrk_threads=${WRK_THREADS:-2}
nginx_workers=${NGINX_WORKERS:-2}
rounds=${ROUNDS:-3}
body='{"status":"ok"}'
content_type='application/json; charset=utf-8'

usage() {
  sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

mode=${1:-}
case "$mode" in
  --port) [[ $# -eq 2 ]] || usage; target_port=$2 ;;
  --server | --engine) [[ $# -eq 1 ]] || usage ;;
  *) usage ;;
esac

ensure_tool() {  # command, package
  if ! command -v "$1" >/dev/null && [[ ! -x /usr/sbin/$1 ]]; then
    apt-get install -y "$2" >/dev/null
  fi
}
ensure_tool wrk wrk
ensure_tool nginx nginx-light
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

work=$(mktemp -d)
started_pids=()
cleanup() {
  for pid in "${started_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_for_health() {  # port, what
  for _ in $(seq 300); do
    if [[ $(curl -s "http://127.0.0.1:$1/api/health" 2>/dev/null) == "$body" ]]; then
      return
    fi
    sleep 0.1
  done
  echo "$2 did not answer /api/health on port $1" >&2
  exit 1
}

# User plus system clock ticks used so far by the given processes (all
# their threads).
cpu_ticks() {
  local total=0 pid fields
  for pid in "$@"; do
    [[ -r /proc/$pid/stat ]] || continue
    # Fields after the command name, which may itself hold spaces.
    fields=$(sed 's/^.*) //' "/proc/$pid/stat")
    total=$((total + $(awk '{ print $12 + $13 }' <<<"$fields")))
  done
  echo "$total"
}

case "$mode" in
  --server)
    target_port=$(free_port)
    APP_PORT=$target_port "$build_dir/wms-server" >"$work/requests.log" 2>"$work/server.err" &
    started_pids+=($!)
    target_pids=($!)
    target_name=wms-server
    ;;
  --engine)
    [[ -x $build_dir/bench/health/engine_bench ]] || ninja -C "$build_dir" engine_bench >/dev/null
    target_port=$(free_port)
    "$build_dir/bench/health/engine_bench" "$target_port" >"$work/requests.log" 2>"$work/server.err" &
    started_pids+=($!)
    target_pids=($!)
    target_name=engine
    ;;
  --port)
    target_name=wms-server
    read -r -a target_pids <<<"$(ss -ltnpH "sport = :$target_port" 2>/dev/null |
      grep -o 'pid=[0-9]*' | cut -d= -f2 | sort -u | tr '\n' ' ')"
    ;;
esac
wait_for_health "$target_port" "$target_name"

nginx_port=$(free_port)
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes $nginx_workers;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
daemon off;
events { worker_connections 4096; }
http {
  access_log $work/nginx/access.log combined buffer=64k flush=1s;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    location = /api/health {
      default_type "$content_type";
      return 200 '$body';
    }
  }
}
CONF
"$nginx_bin" -e "$work/nginx/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
started_pids+=($!)
nginx_master=$!
wait_for_health "$nginx_port" nginx
read -r -a nginx_pids <<<"$nginx_master $(pgrep -P "$nginx_master" | tr '\n' ' ')"

# Prints "requests_per_second requests cpu_ticks" for one wrk run.
measure() {  # port, duration, pids...
  local port=$1 length=$2 before after output
  shift 2
  before=$(cpu_ticks "$@")
  output=$(wrk -t"$wrk_threads" -c"$connections" -d"$length" "http://127.0.0.1:$port/api/health")
  after=$(cpu_ticks "$@")
  awk -v ticks=$((after - before)) '
    /requests in/ { requests = $1 }
    /^Requests\/sec:/ { rate = $2 }
    END { print rate, requests, ticks }' <<<"$output"
}

# Warm both up so neither pays for first connections and page faults.
measure "$target_port" 2s >/dev/null
measure "$nginx_port" 2s >/dev/null

for _ in $(seq "$rounds"); do
  measure "$target_port" "$duration" "${target_pids[@]}" >>"$work/target.runs"
  measure "$nginx_port" "$duration" "${nginx_pids[@]}" >>"$work/nginx.runs"
done

clock_ticks=$(getconf CLK_TCK)
# "mean_requests_per_second cpu_microseconds_per_request round,round,..."
stats() {  # runs file
  awk -v hz="$clock_ticks" '
    { rate += $1; rates = rates (NR > 1 ? "," : "") sprintf("%.0f", $1)
      requests += $2; ticks += $3 }
    END {
      cpu = ticks > 0 && requests > 0 ? sprintf("%.1f", ticks / hz * 1e6 / requests) : "n/a"
      printf "%.0f %s %s\n", rate / NR, cpu, rates
    }' "$1"
}
read -r target_rps target_cpu target_rounds <<<"$(stats "$work/target.runs")"
read -r nginx_rps nginx_cpu nginx_rounds <<<"$(stats "$work/nginx.runs")"

printf '%-10s %8s requests/s %7s us CPU/request  (rounds: %s)\n' \
  "$target_name" "$target_rps" "$target_cpu" "$target_rounds" \
  nginx "$nginx_rps" "$nginx_cpu" "$nginx_rounds"
awk -v a="$target_rps" -v b="$nginx_rps" -v ca="$target_cpu" -v cb="$nginx_cpu" \
  -v name="$target_name" -v w="$nginx_workers" -v c="$connections" 'BEGIN {
    printf "ratio      %8.3f of nginx throughput (nginx with %d workers, %d connections)\n", a / b, w, c
    if (ca != "n/a" && cb != "n/a")
      printf "           %8.3f of nginx CPU efficiency (nginx CPU per request / %s CPU per request)\n", cb / ca, name
  }'
