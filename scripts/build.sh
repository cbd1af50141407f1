#!/usr/bin/env bash
# Configures build/ when it is new or its warning mode is stale, then builds.
# CI=true turns warnings into errors. JOBS=N caps parallel compiles.
# Targets given as arguments build only those, without the browser
# application.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Paths inside the checkout are hashed relative to it and mapped to "." in the
# objects, so a fresh clone elsewhere on this machine hits the same cache.
export CCACHE_BASEDIR=$root
export CCACHE_DIR=${CCACHE_DIR:-${HOME:-/root}/.cache/ccache}

# BUILD_DIR (default build) and SANITIZE (e.g. address,undefined or thread)
# give sanitizer builds a tree of their own.
build_dir=${BUILD_DIR:-build}
sanitize=${SANITIZE:-}
werror=OFF
[[ ${CI:-} == true ]] && werror=ON
if [[ ! -f $build_dir/build.ninja ]] ||
  ! grep -qx "WMS_WERROR:BOOL=$werror" "$build_dir/CMakeCache.txt" ||
  ! grep -qx "WMS_SANITIZE:STRING=$sanitize" "$build_dir/CMakeCache.txt"; then
  cmake -S . -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
    -DWMS_WERROR="$werror" \
    -DWMS_SANITIZE="$sanitize" \
    "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$root=."
fi
if (($#)); then
  cmake --build "$build_dir" ${JOBS:+-j "$JOBS"} --target "$@"
else
  cmake --build "$build_dir" ${JOBS:+-j "$JOBS"}
  bash scripts/build-frontend.sh
fi
