#!/usr/bin/env bash
# Configures build/ when it is new or its warning mode is stale, then builds.
# CI=true turns warnings into errors. JOBS=N caps parallel compiles.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Paths inside the checkout are hashed relative to it and mapped to "." in the
# objects, so a fresh clone elsewhere on this machine hits the same cache.
export CCACHE_BASEDIR=$root
export CCACHE_DIR=${CCACHE_DIR:-${HOME:-/root}/.cache/ccache}

werror=OFF
[[ ${CI:-} == true ]] && werror=ON
if [[ ! -f build/build.ninja ]] || ! grep -qx "WMS_WERROR:BOOL=$werror" build/CMakeCache.txt; then
  cmake -S . -B build -G Ninja \
    -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
    -DWMS_WERROR="$werror" \
    "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$root=."
fi
cmake --build build ${JOBS:+-j "$JOBS"}
bash scripts/build-frontend.sh
