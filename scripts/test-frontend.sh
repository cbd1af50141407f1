#!/usr/bin/env bash
# Runs the browser application's tests: `unit` (Vitest) or `e2e` (Playwright
# in the system's Chromium against the real server binary; needs the test
# MariaDB that scripts/test.sh starts). make build installs and builds first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/frontend"
case ${1:-} in
unit) exec npx vitest run ;;
e2e) exec npx playwright test ;;
*)
  echo "usage: test-frontend.sh unit|e2e" >&2
  exit 2
  ;;
esac
