#!/usr/bin/env bash
# Runs the browser application's tests: `unit` (Vitest), `types` (the type
# check of every source, tests included), `e2e` (Playwright
# in the system's Chromium against the real server binary; needs the test
# MariaDB that scripts/test.sh starts) or `api` (the server's API
# description against the same, without a browser). make build installs and
# builds first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/frontend"
case ${1:-} in
unit) exec npx vitest run ;;
types) exec npx vue-tsc --noEmit -p tsconfig.json ;;
e2e) exec npx playwright test ;;
api) exec npx playwright test --config playwright.api.config.ts ;;
*)
  echo "usage: test-frontend.sh unit|types|e2e|api" >&2
  exit 2
  ;;
esac
