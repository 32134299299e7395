#!/usr/bin/env bash
# The unit tests once more, built with AddressSanitizer and UndefinedBehaviorSanitizer in the
# clang folder that the fuzz targets use (build-fuzz, see scripts/sanitized-build.sh). Any
# sanitizer report fails the test it happens in.
# Left out, as they are neither unit tests nor made for a sanitizer's speed: the whole-program
# tests (velmora_e2e_tests, the real kiosk under Xvfb) and the soak (velmora_soak_tests, which
# watches resident memory over many cycles).
#
#   scripts/sanitize.sh [--build-only]     (environment: JOBS, default 2)
#
# --build-only builds the unit tests and the fuzz targets (with velmora-tool, which seeds them)
# and runs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-fuzz
jobs="${JOBS:-2}"
left_out='^velmora_(e2e|soak)_tests$'

bash scripts/sanitized-build.sh help >/dev/null   # configures the folder when new
mapfile -t targets < <(cmake --build "$build" --target help | grep -o 'velmora_[a-z0-9_]*_tests' |
                       sort -u | grep -Ev "$left_out")
if [ "${1:-}" = --build-only ]; then
  JOBS="$jobs" bash scripts/sanitized-build.sh "${targets[@]}" velmora_fuzzers velmora-tool
  exit 0
fi
JOBS="$jobs" bash scripts/sanitized-build.sh "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
# Binaries that were not built show up as <name>_NOT_BUILT tests.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" --timeout 900 -E '_NOT_BUILT$'
