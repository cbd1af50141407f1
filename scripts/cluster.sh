#!/usr/bin/env bash
# Several server instances on a three-node MariaDB Galera cluster behind
# haproxy, all on loopback and owned by this checkout:
#   scripts/cluster.sh start          starts whatever is not running yet
#   scripts/cluster.sh stop           stops what start started (pid files)
#   scripts/cluster.sh status         each node's cluster view, each instance's readiness
#   scripts/cluster.sh node-stop N    stops database node N (1 to 3) alone
#   scripts/cluster.sh node-start N   starts it again; it rejoins and catches up
#
# Settings (environment):
#   CLUSTER_DIR        data, logs and pid files (.local/cluster)
#   CLUSTER_PORT_BASE  28100: the balancer listens on BASE, instance i on
#                      BASE+i, node i's SQL port is BASE+10+i and its group,
#                      incremental and full state transfer ports BASE+20+i,
#                      BASE+30+i and BASE+40+i
#   INSTANCES          server instances (3, at most 9); instance i uses node
#                      ((i-1) mod 3)+1
#   SERVER_BIN         the server binary (build/wms-server)
# start writes the ports to CLUSTER_DIR/ports (see write_ports).
# The secrets come from the environment, else from .local/dev.env as with
# make run; every other setting of the environment reaches the instances.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

dir=$(realpath -m "${CLUSTER_DIR:-.local/cluster}")
base=${CLUSTER_PORT_BASE:-28100}
instances=${INSTANCES:-3}
server_bin=$(realpath -m "${SERVER_BIN:-build/wms-server}")
nodes=3
db_name=wms

((instances >= 1 && instances <= 9)) || {
  echo "INSTANCES must be 1 to 9" >&2
  exit 2
}

balancer_port=$base
instance_port() { echo $((base + $1)); }
node_port() { echo $((base + 10 + $1)); }
group_port() { echo $((base + 20 + $1)); }
ist_port() { echo $((base + 30 + $1)); }
sst_port() { echo $((base + 40 + $1)); }
node_of_instance() { echo $((($1 - 1) % nodes + 1)); }

node_dir() { echo "$dir/node$1"; }
node_client() { echo mariadb --no-defaults --socket="$(node_dir "$1")/mysqld.sock" -uroot; }

running() { [[ -f $1 ]] && kill -0 "$(cat "$1")" 2>/dev/null; }
node_running() { running "$(node_dir "$1")/mysqld.pid"; }
instance_running() { running "$dir/instance$1/pid"; }

source scripts/ports.sh

require_free() {
  local port
  for port in "$@"; do
    if ! port_free "$port"; then
      echo "port $port is in use; choose another CLUSTER_PORT_BASE" >&2
      exit 1
    fi
  done
}

node_status() { # NODE VARIABLE
  $(node_client "$1") -N -B -e "SHOW GLOBAL STATUS LIKE '$2'" 2>/dev/null | cut -f2
}

write_node_config() {
  local n=$1 d members="" m
  d=$(node_dir "$n")
  for m in $(seq "$nodes"); do members+="${members:+,}127.0.0.1:$(group_port "$m")"; done
  mkdir -p "$d"
  cat >"$d/my.cnf" <<CNF
[mariadbd]
user=root
datadir=$d/data
socket=$d/mysqld.sock
pid-file=$d/mysqld.pid
log-error=$d/error.log
port=$(node_port "$n")
bind-address=127.0.0.1
skip-name-resolve
character-set-server=utf8mb4
collation-server=utf8mb4_unicode_ci
default-time-zone=+00:00
max_connections=500
performance_schema=OFF
innodb_buffer_pool_size=64M
innodb_flush_log_at_trx_commit=2

# Galera replicates row images; interleaved auto-increment needs lock mode 2.
binlog_format=ROW
default_storage_engine=InnoDB
innodb_autoinc_lock_mode=2
wsrep_on=ON
wsrep_provider=/usr/lib/galera/libgalera_smm.so
wsrep_cluster_name=wms-$base
wsrep_cluster_address=gcomm://$members
wsrep_node_name=node$n
wsrep_node_address=127.0.0.1:$(group_port "$n")
wsrep_node_incoming_address=127.0.0.1:$(node_port "$n")
wsrep_provider_options="gmcast.listen_addr=tcp://127.0.0.1:$(group_port "$n");ist.recv_addr=127.0.0.1:$(ist_port "$n");gcache.size=64M"
# A joiner's full copy: mariabackup on the donor, as root over its socket.
wsrep_sst_method=mariabackup
wsrep_sst_auth=root:
wsrep_sst_receive_address=127.0.0.1:$(sst_port "$n")
# A client's next request may reach another instance on another node: reads
# wait until this node has applied what the cluster committed before them.
wsrep_sync_wait=1
CNF
}

declare -A launched=()

launch_node() { # NODE [--wsrep-new-cluster]
  local n=$1 d
  d=$(node_dir "$n")
  node_running "$n" && return 0
  require_free "$(node_port "$n")" "$(group_port "$n")" "$(ist_port "$n")" "$(sst_port "$n")"
  write_node_config "$n"
  if [[ $n == 1 && ! -d $d/data/mysql ]]; then
    mariadb-install-db --no-defaults --user=root --datadir="$d/data" \
      --auth-root-authentication-method=normal >"$d/install.log" 2>&1
  fi
  mkdir -p "$d/data"
  # Own session, no inherited descriptors: see mariadb.sh.
  setsid mariadbd --defaults-file="$d/my.cnf" "${@:2}" </dev/null >/dev/null 2>&1 &
  launched[$n]=$!
}

wait_node() {
  local n=$1 state
  [[ -n ${launched[$n]:-} ]] || return 0
  # A joiner may copy the whole data directory first.
  for _ in $(seq 1 1800); do
    state=$(node_status "$n" wsrep_local_state_comment || true)
    if [[ $state == Synced ]]; then return 0; fi
    kill -0 "${launched[$n]}" 2>/dev/null || break
    sleep 0.1
  done
  echo "database node $n did not join (state '${state:-}'); last lines of $(node_dir "$n")/error.log:" >&2
  tail -n 30 "$(node_dir "$n")/error.log" >&2 || true
  exit 1
}

start_node() { # NODE [--wsrep-new-cluster]
  launch_node "$@"
  wait_node "$1"
}

stop_pid_file() {
  local pidfile=$1 pid
  running "$pidfile" || return 0
  pid=$(cat "$pidfile")
  kill "$pid"
  while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
}

stop_node() { stop_pid_file "$(node_dir "$1")/mysqld.pid"; }

# After every node stopped, the one that stopped last holds the newest state
# and is marked safe to start the cluster anew.
bootstrap_node() {
  local n
  for n in $(seq "$nodes"); do
    if grep -qs '^safe_to_bootstrap: 1' "$(node_dir "$n")/data/grastate.dat"; then
      echo "$n"
      return
    fi
  done
  if [[ -f $(node_dir 1)/data/grastate.dat ]]; then
    echo "no node is marked safe to bootstrap (a crash?); starting from node 1" >&2
    sed -i 's/^safe_to_bootstrap: 0/safe_to_bootstrap: 1/' "$(node_dir 1)/data/grastate.dat"
  fi
  echo 1
}

# A new cluster: node 1 is made and stopped once, and the others start from
# copies of its files, which spares each a full state transfer.
seed_new_nodes() {
  local n d
  [[ -d $(node_dir 1)/data/mysql ]] && return 0
  start_node 1 --wsrep-new-cluster
  stop_node 1
  for n in $(seq 2 "$nodes"); do
    d=$(node_dir "$n")
    [[ -d $d/data/mysql ]] && continue
    mkdir -p "$d"
    rm -rf "$d/data"
    cp -a "$(node_dir 1)/data" "$d/data"
    rm -f "$d/data/galera.cache"
    sed -i 's/^safe_to_bootstrap: 1/safe_to_bootstrap: 0/' "$d/data/grastate.dat"
  done
}

start_nodes() {
  local n first
  seed_new_nodes
  for n in $(seq "$nodes"); do node_running "$n" && first=$n && break; done
  if [[ -z ${first:-} ]]; then
    first=$(bootstrap_node)
    echo "bootstrapping the cluster from node $first"
    start_node "$first" --wsrep-new-cluster
  fi
  # Joiners whose files are current need no transfer and start together;
  # one that needs a full copy waits for a free donor.
  for n in $(seq "$nodes"); do launch_node "$n"; done
  for n in $(seq "$nodes"); do wait_node "$n"; done
}

load_schema() {
  local client tables
  client=$(node_client 1)
  $client -e "CREATE DATABASE IF NOT EXISTS $db_name CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci"
  tables=$($client -N -B -e "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = '$db_name'")
  if [[ $tables == 0 ]]; then
    $client "$db_name" <scripts/init.sql
    echo "loaded scripts/init.sql into $db_name"
  fi
}

instance_ready() {
  curl -sf -o /dev/null --max-time 2 "http://127.0.0.1:$(instance_port "$1")/api/ready"
}

launch_instance() {
  local i=$1 d="$dir/instance$1"
  instance_running "$i" && return 0
  require_free "$(instance_port "$i")"
  mkdir -p "$d"
  # Instances of one machine share the uploads and the browser application.
  (
    cd "$dir/app"
    DB_DSN="root@tcp(127.0.0.1:$(node_port "$(node_of_instance "$i")"))/$db_name?charset=utf8mb4&parseTime=true" \
      APP_PORT=$(instance_port "$i") TRUSTED_PROXIES=127.0.0.1 \
      exec setsid "$server_bin" </dev/null >>"$d/requests.log" 2>>"$d/server.log"
  ) &
  echo $! >"$d/pid"
}

wait_instance() {
  local i=$1
  for _ in $(seq 1 300); do
    instance_ready "$i" && return 0
    instance_running "$i" || break
    sleep 0.1
  done
  echo "instance $i did not become ready; last lines of $dir/instance$i/server.log:" >&2
  tail -n 20 "$dir/instance$i/server.log" >&2 || true
  exit 1
}

start_instances() {
  local i
  if [[ ! -x $server_bin ]]; then
    echo "$server_bin was not built; see the output of make build" >&2
    exit 1
  fi
  mkdir -p "$dir/app/uploads"
  ln -sfn "$root/frontend" "$dir/app/frontend"
  # The first creates the bootstrap accounts; the others find them.
  launch_instance 1
  wait_instance 1
  for i in $(seq 2 "$instances"); do launch_instance "$i"; done
  for i in $(seq 2 "$instances"); do wait_instance "$i"; done
}

start_balancer() {
  local i servers=""
  running "$dir/haproxy.pid" && return 0
  require_free "$balancer_port"
  for i in $(seq "$instances"); do
    servers+="  server instance$i 127.0.0.1:$(instance_port "$i") check inter 1s fall 2 rise 1"$'\n'
  done
  cat >"$dir/haproxy.cfg" <<CFG
global
  maxconn 4096

defaults
  mode http
  option forwardfor
  option redispatch
  retries 2
  timeout connect 2s
  timeout client 65s
  timeout server 65s
  # An upgraded /ws connection is a tunnel; the server pings it.
  timeout tunnel 1h

frontend api
  bind 127.0.0.1:$balancer_port
  default_backend instances

backend instances
  balance roundrobin
  option httpchk GET /api/ready
  http-check expect status 200
$servers
CFG
  haproxy -c -q -f "$dir/haproxy.cfg"
  haproxy -D -f "$dir/haproxy.cfg" -p "$dir/haproxy.pid" </dev/null >"$dir/haproxy.log" 2>&1
}

# What clients need, for tools and tests: "balancer PORT", "instance I PORT
# NODE", "node N PORT", "database NAME".
write_ports() {
  local i n
  {
    echo "balancer $balancer_port"
    for i in $(seq "$instances"); do echo "instance $i $(instance_port "$i") $(node_of_instance "$i")"; done
    for n in $(seq "$nodes"); do echo "node $n $(node_port "$n")"; done
    echo "database $db_name"
  } >"$dir/ports"
}

show_status() {
  local n i state
  for n in $(seq "$nodes"); do
    if node_running "$n"; then
      state="cluster size $(node_status "$n" wsrep_cluster_size), $(node_status "$n" wsrep_local_state_comment), ready $(node_status "$n" wsrep_ready)"
    else
      state="stopped"
    fi
    echo "node $n      127.0.0.1:$(node_port "$n")  $state"
  done
  for i in $(seq "$instances"); do
    if ! instance_running "$i"; then
      state="stopped"
    elif instance_ready "$i"; then
      state="ready"
    else
      state="running, not ready"
    fi
    echo "instance $i  127.0.0.1:$(instance_port "$i")  node $(node_of_instance "$i"), $state"
  done
  if running "$dir/haproxy.pid"; then
    echo "balancer    http://127.0.0.1:$balancer_port/"
  else
    echo "balancer    stopped"
  fi
}

node_argument() {
  [[ ${1:-} =~ ^[1-9]$ ]] && (($1 <= nodes)) || {
    echo "usage: cluster.sh $cmd N (1 to $nodes)" >&2
    exit 2
  }
}

cmd=${1:-}
case $cmd in
start)
  bash scripts/ensure-packages.sh scripts/packages.txt scripts/packages-cluster.txt
  source scripts/dev-env.sh
  use_dev_env .local/dev.env
  mkdir -p "$dir"
  write_ports
  start_nodes
  load_schema
  start_instances
  start_balancer
  show_status
  ;;
stop)
  stop_pid_file "$dir/haproxy.pid"
  for i in $(seq 9); do stop_pid_file "$dir/instance$i/pid"; done
  for n in $(seq "$nodes" -1 1); do stop_node "$n"; done
  ;;
status)
  show_status
  ;;
node-stop)
  node_argument "${2:-}"
  stop_node "$2"
  ;;
node-start)
  node_argument "${2:-}"
  start_node "$2"
  ;;
*)
  echo "usage: cluster.sh start | stop | status | node-stop N | node-start N" >&2
  exit 2
  ;;
esac
