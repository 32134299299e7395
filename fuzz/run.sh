#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for a bounded time on seeds from the demo folder and fuzz/seeds. Fails when any
# target crashes, leaks, trips a sanitizer or breaks a check; the input that did it is kept in
# build-fuzz/fuzz-artifacts/.
#
#   fuzz/run.sh [SECONDS_PER_TARGET]     every target (default 20 s; environment: JOBS, default 2)
#   fuzz/run.sh --prepare                builds the targets and writes the demo seeds
#   fuzz/run.sh --run TARGET SECONDS     one target, prepared before
#   fuzz/run.sh --targets                the targets' names
#
# JOBS targets run at a time, each on one core. The test command runs them one by one with
# --run, in the same queue as the sanitized unit tests (scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
parallel="${JOBS:-2}"
build="build-fuzz"
targets=(board_container baby_container profile stats word_list bmp jpeg)
demo="$build/fuzz-demo"

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$PWD/$build/fuzz-runtime"
# Qt keeps caches for the life of the process; leaks are looked for per input, not at exit.
export ASAN_OPTIONS="detect_leaks=1:leak_check_at_exit=0:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# The targets built, and the seeds of the demo folder made fresh by this build's tool.
prepare() {
  JOBS="$parallel" bash scripts/sanitized-build.sh velmora_fuzzers velmora-tool
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  mkdir -p "$build/fuzz-artifacts"
  rm -rf "$demo"
  ASAN_OPTIONS=detect_leaks=0 "$build/velmora-tool" demo-data "$demo" >/dev/null
}

seeds_from_demo() {
  case "$1" in
    board_container) ls "$demo"/board*/*.dat ;;
    baby_container) ls "$demo"/data*/*.dat ;;
    profile) ls "$demo"/config.dat ;;
    word_list) ls "$demo"/word*.dat ;;
    jpeg) ls "$demo"/photo*/*.jpg "$demo"/photo*/*.jpeg 2>/dev/null || true ;;
    bmp) ls "$demo"/button/a-1.bmp ;;  # the 500 KB photos would slow every mutation
    stats) ;;                          # the demo folder has no out.dat; the seeds describe some
  esac
}

# run_one TARGET SECONDS: a fresh corpus of the seeds, then the target; says how it went, with
# the end of the target's log (its .log file) when it failed.
run_one() {
  local target="$1" seconds="$2" corpus="$build/fuzz-corpus/$1" log="$build/fuzz-artifacts/$1.log"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  cp fuzz/seeds/"$target"/* "$corpus"/
  for f in $(seeds_from_demo "$target"); do cp "$f" "$corpus/demo-$(basename "$(dirname "$f")")-$(basename "$f")"; done
  if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 \
      -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$target-" \
      "$corpus" >"$log" 2>&1; then
    echo "fuzz_$target, $seconds s: $(grep -E '^stat::number_of_executed_units' "$log" | tail -n 1)"
  else
    tail -n 40 "$log"
    echo "fuzz_$target found a problem (input in $build/fuzz-artifacts/)" >&2
    return 1
  fi
}

case "${1:-}" in
  --targets) printf '%s\n' "${targets[@]}" ;;
  --prepare) prepare ;;
  --run) run_one "${2:?fuzz/run.sh --run TARGET SECONDS}" "${3:?fuzz/run.sh --run TARGET SECONDS}" ;;
  *)
    seconds="${1:-20}"
    prepare
    export -f run_one seeds_from_demo
    export build demo
    # shellcheck disable=SC2016  # the inner bash expands its own arguments
    printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one "$1" "$2"' run {} "$seconds" || {
      echo "fuzzing found problems (inputs in $build/fuzz-artifacts/)" >&2
      exit 1
    }
    echo "fuzzing: no crash in ${#targets[@]} targets"
    ;;
esac
