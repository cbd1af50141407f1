#!/usr/bin/env bash
# Instructions the server executes per request, under callgrind, for one of
# the benchmark's read requests, with the functions that cost the most.
# Instruction counts hardly move with other load on the machine, unlike
# rates, so they show what a change saves.
#
#   bench/api/profile.sh [PATH=/api/warehouses] [REQUESTS=500]
#
# Starts a private MariaDB under .local/benchdb and the server from
# $BUILD_DIR (or SERVER_BIN) under valgrind on loopback ports; requests are
# sent one after another on one keep-alive connection after a warm-up.
# Leaves the profile in .local/profile/callgrind.out.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${BUILD_DIR:-$repo/build}
db_name=wms_profile
path=${1:-/api/warehouses}
requests=${2:-500}
[[ -n ${SERVER_BIN:-} ]] || ninja -C "$build_dir" -j "${JOBS:-1}" wms-server >/dev/null
binary=${SERVER_BIN:-$build_dir/wms-server}
out=$repo/.local/profile
mkdir -p "$out"

source "$repo/bench/support/server.sh"
"${client[@]}" "$db_name" <"$repo/bench/support/organization.sql" >/dev/null
organization=$("${client[@]}" -N -B "$db_name" -e "SELECT id FROM organizations WHERE code = 'BENCH'")

cat >"$work/under-callgrind" <<SH
#!/bin/sh
exec valgrind --tool=callgrind --callgrind-out-file=$out/callgrind.out \
  --separate-threads=no "$binary"
SH
chmod +x "$work/under-callgrind"
SERVER_BIN=$work/under-callgrind
start_server
token=$(admin_token)
urls=()
for _ in $(seq "$requests"); do urls+=("http://127.0.0.1:$http_port$path"); done
send() {
  curl -sf -H "Authorization: Bearer $token" -H "X-Organization-ID: $organization" \
    "${urls[@]}" >/dev/null
}
send  # warm-up: connections opened, statements prepared
callgrind_control -z "$server_pid" >/dev/null
send
callgrind_control -d "$server_pid" >/dev/null
total=$(callgrind_annotate "$out"/callgrind.out.* 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1; exit }')
echo "GET $path: $((total / requests)) instructions per request in the server (user space)"
callgrind_annotate --inclusive=yes "$out"/callgrind.out.* 2>/dev/null | sed -n '1,60p' >"$out/inclusive.txt"
callgrind_annotate "$out"/callgrind.out.* 2>/dev/null | sed -n '1,60p' >"$out/self.txt"
echo "top functions: $out/inclusive.txt (inclusive), $out/self.txt (self)"
