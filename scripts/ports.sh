# Sourced by mariadb.sh and cluster.sh: loopback ports.

# A listener on any address of the port makes the bind fail; TIME_WAIT
# leftovers of an earlier run do not.
port_free() {
  python3 - "$1" <<'PY'
import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
try:
    s.bind(("127.0.0.1", int(sys.argv[1])))
except OSError:
    sys.exit(1)
PY
}
