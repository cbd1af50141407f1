#!/usr/bin/env bash
# Runs the browser application's tests: `unit` (Vitest), `types` (the type
# check of every source, tests included) or `e2e` (Playwright
# in the system's Chromium against the real server binary; needs the test
# MariaDB that scripts/test.sh starts). make build installs and builds first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/frontend"
case ${1:-} in
unit) exec npx vitest run ;;
types) exec npx vue-tsc --noEmit -p tsconfig.json ;;
e2e) exec npx playwright test ;;
*)
  echo "usage: test-frontend.sh unit|types|e2e" >&2
  exit 2
  ;;
esac
