#!/usr/bin/env bash
# Configures build/ when it is new or its settings are stale, then builds.
# CI=true turns warnings into errors. JOBS=N caps parallel compiles.
#
#   build.sh                  everything: server, tests, browser app
#   build.sh --serve          only what `make run` needs: server and browser app
#   build.sh TARGET...        only those CMake targets, without the browser app
#
# The browser application builds beside the C++ compiles: it is mostly one
# Node.js process, and the compiles leave a core idle near their end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Paths inside the checkout are hashed relative to it and mapped to "." in the
# objects, so a fresh clone elsewhere on this machine hits the same cache.
export CCACHE_BASEDIR=$root
export CCACHE_DIR=${CCACHE_DIR:-${HOME:-/root}/.cache/ccache}
# Precompiled headers are hashed by content; their timestamps change with
# every fresh tree and must not defeat the cache.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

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

frontend=false
targets=()
case ${1:-} in
--serve)
  frontend=true
  targets=(wms-server)
  ;;
'') frontend=true ;;
*) targets=("$@") ;;
esac

frontend_log=
frontend_pid=
if $frontend; then
  mkdir -p "$build_dir"
  frontend_log=$build_dir/frontend-build.log
  bash scripts/build-frontend.sh >"$frontend_log" 2>&1 &
  frontend_pid=$!
fi

status=0
cmake --build "$build_dir" ${JOBS:+-j "$JOBS"} ${targets[@]:+--target "${targets[@]}"} || status=$?

if [[ -n $frontend_pid ]]; then
  frontend_status=0
  wait "$frontend_pid" || frontend_status=$?
  cat "$frontend_log"
  if ((frontend_status != 0)); then
    echo "the browser application did not build (see above)" >&2
    status=$frontend_status
  fi
fi
exit "$status"
