#!/usr/bin/env bash
# Runs scripts/test.sh with its arguments on a sanitizer build in $BUILD_DIR
# and fails when any sanitizer reported, in a test binary or in a server a
# test started: a server's report at shutdown does not always fail the test
# that started it, so reports go to files, which are checked afterwards.
# SANITIZER_OPTIONS names the options variable (ASAN_OPTIONS, TSAN_OPTIONS).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

reports=$root/$BUILD_DIR/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
for variable in $SANITIZER_OPTIONS; do
  export "$variable=${!variable:+${!variable}:}log_path=$reports/${variable%_OPTIONS}"
done
# Tests that measure memory or time skip what a sanitizer distorts.
export WMS_SANITIZED=1

status=0
bash scripts/test.sh "$@" || status=$?
if compgen -G "$reports/*" >/dev/null; then
  for report in "$reports"/*; do
    echo "=== $report"
    cat "$report"
  done
  echo "sanitizer reports: $(ls "$reports" | wc -l) (above)" >&2
  exit 1
fi
exit "$status"
