#!/usr/bin/env bash
# Fails when a source outside the HTTP library includes Beast or Asio: they
# are the engine's business, and keeping them there keeps the build fast.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if offenders=$(grep -rlE '#\s*include\s*[<"]boost/(asio|beast)' src --include='*.h' --include='*.cpp' |
  grep -v '^src/http/'); then
  echo "Beast/Asio included outside src/http:" >&2
  echo "$offenders" >&2
  exit 1
fi
echo "engine includes: ok"
