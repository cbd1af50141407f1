#!/usr/bin/env bash
# Builds the tests of the code shared between threads (the connection pool,
# the login throttle, WebSocket tickets, the revoked-session set, the
# WebSocket hub, and the HTTP engine's hand-over between I/O threads and
# workers) with ThreadSanitizer in build-tsan/ and runs them; any
# report fails the run. CI runs it before the plain suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

export BUILD_DIR=build-tsan
# Warnings are the plain build's concern; CI=true would only split the cache.
CI= SANITIZE=thread bash scripts/build.sh middleware_unit_tests \
  service_unit_tests database_integration_tests websocket_hub_tests \
  http_server_tests
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
export GTEST_FILTER='RateLimiterTest.*:TicketTest.*:RevokedSessionsTest.*:PoolTest.*:KillTest.*:WebSocketHubTest.*:ServerTest.*'
SANITIZER_OPTIONS=TSAN_OPTIONS bash scripts/sanitized-tests.sh \
  -R '^(middleware_unit_tests|service_unit_tests|database_integration_tests|websocket_hub_tests|http_server_tests)$' "$@"
