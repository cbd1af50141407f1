#!/usr/bin/env bash
# Builds the browser application into frontend/dist. `npm ci` runs only when
# package-lock.json changed since the last install, `vite build` only when a
# source changed since the last build; stamps live in build/frontend/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/frontend"

node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
if ((node_major < 20)); then
  echo "the browser application needs Node.js 20 or newer (found: $(node --version 2>/dev/null || echo none))" >&2
  exit 1
fi

stamps=$root/build/frontend
mkdir -p "$stamps"

lock_sum=$(sha256sum package-lock.json | cut -d' ' -f1)
if [[ ! -d node_modules || $(cat "$stamps/npm-ci" 2>/dev/null) != "$lock_sum" ]]; then
  npm ci --no-audit --no-fund --loglevel=error
  echo "$lock_sum" >"$stamps/npm-ci"
fi

# Everything that goes into dist; tests and end-to-end test files do not.
sources_sum() {
  local dirs=(src)
  [[ -d public ]] && dirs+=(public)
  { find "${dirs[@]}" -type f; ls index.html api-docs.html package.json package-lock.json tsconfig.json vite.config.ts; } |
    LC_ALL=C sort | xargs sha256sum | sha256sum | cut -d' ' -f1
}

if [[ ! -f dist/index.html || $(cat "$stamps/dist" 2>/dev/null) != "$(sources_sum)" ]]; then
  echo "building the browser application (frontend/dist)"
  # The type check is a test (frontend_types); a server start need not wait
  # for it.
  npx vite build --logLevel warn
  # Taken after the build, which may regenerate src/components.d.ts.
  sources_sum >"$stamps/dist"
fi
