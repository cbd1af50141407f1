#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in build-fuzz/ and runs
# each for FUZZ_SECONDS (default 20) from its seed corpus in fuzz/corpus/;
# any crash, sanitizer report, leak, hang or broken property fails the run.
# Arguments name targets (json, multipart, ...); none runs them all. New
# inputs go to build-fuzz/corpus/, crashing ones to build-fuzz/artifacts/.
# CI=true turns warnings into errors; JOBS=N caps parallel compiles.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

export CCACHE_BASEDIR=$root
export CCACHE_DIR=${CCACHE_DIR:-${HOME:-/root}/.cache/ccache}

build_dir=build-fuzz
werror=OFF
[[ ${CI:-} == true ]] && werror=ON
if [[ ! -f $build_dir/build.ninja ]] ||
  ! grep -qx "WMS_WERROR:BOOL=$werror" "$build_dir/CMakeCache.txt"; then
  cmake -S . -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-19 \
    -DWMS_FUZZ=ON \
    -DWMS_WERROR="$werror" \
    "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$root=."
fi
cmake --build "$build_dir" ${JOBS:+-j "$JOBS"}

seconds=${FUZZ_SECONDS:-20}
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=($(ls fuzz/corpus))
fi
failed=()
for target in "${targets[@]}"; do
  corpus=$build_dir/corpus/$target
  artifacts=$build_dir/artifacts/$target/
  log=$build_dir/logs/$target.log
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  # The first directory takes new inputs; the seeds stay as committed.
  if "$build_dir/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=25 \
    -print_final_stats=1 -artifact_prefix="$artifacts" \
    "$corpus" "fuzz/corpus/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $target: ${runs:-?} runs in ${seconds}s, no findings"
  else
    echo "fuzz $target: FAILED; log $log, input in $artifacts" >&2
    grep -E 'ERROR|property broken|runtime error|Test unit written' "$log" |
      head -20 >&2 || true
    failed+=("$target")
  fi
done
if ((${#failed[@]} > 0)); then
  echo "fuzz targets with findings: ${failed[*]}" >&2
  exit 1
fi
