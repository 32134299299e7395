#!/usr/bin/env bash
# The unit tests once more, built with AddressSanitizer and UndefinedBehaviorSanitizer in the
# clang folder that the fuzz targets use (build-fuzz, see scripts/sanitized-build.sh). Any
# sanitizer report fails the program it happens in; its log names the test.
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
export QT_QPA_PLATFORM=offscreen
# Each program runs whole, all its cases in one process, JOBS programs at a time. A sanitized
# process costs about 0.2 CPU-s to start and to search for leaks at its end, so a process a case,
# as CTest runs them in build/, made this stage take twice as long. Both orders are tried: one
# case a process in build/, all in one here.
logs="$build/sanitize-logs"
rm -rf "$logs"
mkdir -p "$logs"
export logs build
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c '
  if timeout 900 "$build/$1" --gtest_brief=1 >"$logs/$1.log" 2>&1; then
    echo "$1: $(grep -E "^\[  PASSED  \]" "$logs/$1.log")"
  else
    tail -n 200 "$logs/$1.log"
    echo "$1 failed under the sanitizers (whole log: $logs/$1.log)" >&2
    exit 1
  fi' run {} || exit 1
