#!/usr/bin/env bash
# Builds the server and every C++ test with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ and runs the whole suite on it;
# any report fails the run. CI runs it before the plain suite. The browser
# application's tests gain nothing from it and are left out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

export BUILD_DIR=build-asan
# Warnings are the plain build's concern; CI=true would only split the cache.
CI= SANITIZE=address,undefined bash scripts/build.sh
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
SANITIZER_OPTIONS="ASAN_OPTIONS UBSAN_OPTIONS" \
  bash scripts/sanitized-tests.sh -E "^frontend_" "$@"
