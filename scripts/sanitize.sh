#!/usr/bin/env bash
# The unit tests once more, built with AddressSanitizer and UndefinedBehaviorSanitizer in the
# clang folder that the fuzz targets use (build-fuzz, see scripts/sanitized-build.sh). Any
# sanitizer report fails the program it happens in; its log names the test.
# Left out, as they are neither unit tests nor made for a sanitizer's speed: the whole-program
# tests (velmora_e2e_tests, the real kiosk under Xvfb) and the soak (velmora_soak_tests, which
# watches resident memory over many cycles); and the kill cases of velmora_faults_tests
# (cases_of below).
#
#   scripts/sanitize.sh                every program, JOBS at a time (default 2)
#   scripts/sanitize.sh --build-only   builds the programs and the fuzz targets (with
#                                      velmora-tool, which seeds them); runs nothing
#   scripts/sanitize.sh --list         the programs, the longest first (built before)
#   scripts/sanitize.sh --run PROGRAM  one program (built before)
#
# The test command runs the programs one by one with --run, in the same queue as the fuzz
# targets (scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build="build-fuzz"
jobs="${JOBS:-2}"
left_out='^velmora_(e2e|soak)_tests$'

# The programs, the longest first so that the short ones fill the cores at the end. The
# longest, measured under the sanitizers: the tool's (it runs the sanitized tool some forty
# times), the faults' (a full disk, unwritable files; its kill cases, which were the longest,
# run only in the Release tests), the print queue's (its own scheduler) and the form's
# printing.
programs() {
  bash scripts/sanitized-build.sh help | grep -o 'velmora_[a-z0-9_]*_tests' | sort -u |
    grep -Ev "$left_out" |
    awk '{ rank = 9 }
         /^velmora_tool_tests$/ { rank = 1 } /^velmora_faults_tests$/ { rank = 2 }
         /^velmora_printqueue_tests$/ { rank = 3 } /^velmora_printing_form_tests$/ { rank = 4 }
         { print rank, $0 }' | sort -k1,1n -k2 | cut -d' ' -f2
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
# A sanitized program runs several times slower than its Release build, more so on a busy
# machine: every wall-clock bound of the tests is multiplied by this factor (hangBound,
# tests/support/hangbound.h).
export VELMORA_TEST_TIME_FACTOR="${VELMORA_TEST_TIME_FACTOR:-5}"
logs="$build/sanitize-logs"

# Cases left out here and run only in the Release tests: a child killed with SIGKILL cannot
# report what a sanitizer found in it.
cases_of() {
  case "$1" in
    velmora_faults_tests) echo "-KilledAtEveryRename.*:KilledWhilePrinting.*" ;;
    *) echo "*" ;;
  esac
}

# The programs that start GStreamer (the camera device, the sound players; the others, measured,
# pass without): their allocations are unwound slowly, so that a leak's stack reaches past GLib, which has no frame pointers, and the
# one suppression of GLib's start (scripts/lsan.supp) matches by its frames, not by the library.
# Slow unwinding costs them about half as much processor time again (measured: 4.4 s to 6.9 s
# for velmora_capture_form_tests), so the other programs keep the fast one.
gstreamer_programs='^velmora_(app|platform_ui|capture_form|capture_camera)_tests$'
asan_options_of() {
  if [[ "$1" =~ $gstreamer_programs ]]; then
    echo "$ASAN_OPTIONS:fast_unwind_on_malloc=0"
  else
    echo "$ASAN_OPTIONS"
  fi
}

# run_one PROGRAM: the program whole, all its cases in one process. A sanitized process costs
# about 0.2 CPU-s to start and to search for leaks at its end, so a process a case, as CTest
# runs them in build/, made this stage take twice as long. Both orders are tried: one case a
# process in build/, all in one here.
run_one() {
  mkdir -p "$logs"
  if ASAN_OPTIONS="$(asan_options_of "$1")" timeout 900 "$build/$1" --gtest_brief=1 \
    --gtest_filter="$(cases_of "$1")" \
    >"$logs/$1.log" 2>&1; then
    echo "$1: $(grep -E "^\[  PASSED  \]" "$logs/$1.log")"
  else
    tail -n 200 "$logs/$1.log"
    echo "$1 failed under the sanitizers (whole log: $logs/$1.log)" >&2
    return 1
  fi
}

case "${1:-}" in
  --build-only)
    mapfile -t targets < <(programs)
    JOBS="$jobs" bash scripts/sanitized-build.sh "${targets[@]}" velmora_fuzzers velmora-tool
    ;;
  --list) programs ;;
  --run) run_one "${2:?scripts/sanitize.sh --run PROGRAM}" ;;
  *)
    mapfile -t targets < <(programs)
    JOBS="$jobs" bash scripts/sanitized-build.sh "${targets[@]}"
    rm -rf "$logs"
    export -f run_one cases_of asan_options_of
    export logs build gstreamer_programs
    # shellcheck disable=SC2016  # the inner bash expands its own arguments
    printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' run {} || exit 1
    ;;
esac
