#!/usr/bin/env bash
# The soak's mixed work (bench/soak) on one server instance with one
# database, then on three instances on a three-node Galera cluster behind
# haproxy (scripts/cluster.sh), on this machine: what the cluster costs per
# request, not how it scales, since every process shares the same cores.
#
#   CLIENTS=64 SECONDS=20 RUNS=1 WS_CLIENTS=16 EVENT_ORDERS=150 \
#     EVENT_PACE_MS=100 bench/cluster/run.sh
#
# For each side the soak driver prints requests/s, p50 and p99 per kind and
# in total and the 5xx count, and bench/soak/ledger.sql checks the ledger
# (on the cluster, on the node the seed did not go through). On the
# cluster the orders go through the balancer to all instances while the
# WebSocket clients sit on instance 2: the stock updates they count against
# the orders written show whether events cross instances. CPU and memory
# figures of the cluster side are those of instance 1 and node 1.
# After the soak, without load, event_latency_bench times single receipts'
# events: on one instance to a client on it; on the cluster EVENT_ORDERS
# through instance 1 and as many through the balancer, one every
# EVENT_PACE_MS, to clients on instances 2 and 3 (see event_latency.cpp).
# The cluster lives under .local/benchcluster on ports from
# CLUSTER_PORT_BASE (28200) and is stopped afterwards.

# Bash counts SECONDS up from its value at start (0 when unset), so it is
# read first.
seconds=$SECONDS
set -euo pipefail
((seconds > 0)) || seconds=20

repo=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${BUILD_DIR:-$repo/build}
db_name=wms_soak
clients=${CLIENTS:-64}
runs=${RUNS:-1}
ws_clients=${WS_CLIENTS:-16}
materials=${MATERIALS:-300}
members=${MEMBERS:-8}
cluster_dir=$repo/.local/benchcluster
export CLUSTER_DIR=$cluster_dir CLUSTER_PORT_BASE=${CLUSTER_PORT_BASE:-28200} INSTANCES=3
export SERVER_BIN=${SERVER_BIN:-$build_dir/wms-server}

event_orders=${EVENT_ORDERS:-150}
event_pace_ms=${EVENT_PACE_MS:-100}

ninja -C "$build_dir" wms-server soak_bench event_latency_bench >/dev/null
ulimit -n "$(ulimit -Hn)"

source "$repo/bench/support/server.sh"
source "$repo/bench/soak/seed.sh"
trap 'bench_cleanup; bash "$repo/scripts/cluster.sh" stop' EXIT

soak() { # HTTP_PORT SERVER_PID DATABASE_PID [WS_PORT]
  "$build_dir/bench/soak/soak_bench" "$1" "$token" "$work/members" \
    "$organization" "$work/materials" "$clients" "$seconds" "$runs" "$ws_clients" \
    "$2" "$3" "${@:4}"
}

event_latency() { # WRITE_PORTS LISTEN_PORTS
  echo
  echo "--- stock event latency without load"
  "$build_dir/bench/cluster/event_latency_bench" "$(head -1 "$work/members")" \
    "$organization" "$(head -1 "$work/materials")" "$event_orders" "$event_pace_ms" "$1" "$2"
}

echo "=== one instance, one database"
seed_soak_organization
start_server
token=$(admin_token)
create_soak_members "$http_port" "$token"
soak "$http_port" "$server_pid" "$(cat "$db_dir/mysqld.pid")"
echo
"${client[@]}" -t "$db_name" <"$repo/bench/soak/ledger.sql"
event_latency "$http_port" "$http_port"
stop_server
bash "$repo/scripts/mariadb.sh" stop "$db_dir"

echo
echo "=== three instances, three Galera nodes, haproxy"
rm -rf "$cluster_dir"
JWT_SECRET=$jwt_secret DEFAULT_ADMIN_PASSWORD=$admin_password \
  DEFAULT_USER_PASSWORD=$(openssl rand -hex 12) \
  bash "$repo/scripts/cluster.sh" start >"$work/cluster.log" 2>&1 || {
  cat "$work/cluster.log" >&2
  exit 1
}
port() { awk -v kind="$1" -v n="${2:-}" '$1 == kind && (n == "" || $2 == n) { print $(n == "" ? 2 : 3) }' "$cluster_dir/ports"; }
db_name=$(port database)
client=(mariadb --no-defaults --socket="$cluster_dir/node1/mysqld.sock" -uroot)
seed_soak_organization
http_port=$(port balancer)
token=$(admin_token)
create_soak_members "$http_port" "$token"
soak "$http_port" "$(cat "$cluster_dir/instance1/pid")" "$(cat "$cluster_dir/node1/mysqld.pid")" \
  "$(port instance 2)"
echo
client=(mariadb --no-defaults --socket="$cluster_dir/node3/mysqld.sock" -uroot)
"${client[@]}" -t "$db_name" <"$repo/bench/soak/ledger.sql"
for i in 1 2 3; do
  echo "instance $i: $(grep -c . "$cluster_dir/instance$i/requests.log") requests logged"
done
event_latency "$(port instance 1),$(port balancer)" "$(port instance 2),$(port instance 3)"
