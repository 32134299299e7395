#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for a bounded time on seeds from the demo folder and fuzz/seeds. Fails when any
# target crashes, leaks, trips a sanitizer or breaks a check; the input that did it is kept in
# build-fuzz/fuzz-artifacts/.
#
#   fuzz/run.sh [SECONDS_PER_TARGET]     (default 20; environment: JOBS, default 2)
#
# JOBS targets run at a time, each on one core.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
parallel="${JOBS:-2}"
build=build-fuzz
targets=(board_container baby_container profile stats word_list bmp jpeg)

JOBS="$parallel" bash scripts/sanitized-build.sh velmora_fuzzers velmora-tool

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$PWD/$build/fuzz-runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
# Qt keeps caches for the life of the process; leaks are looked for per input, not at exit.
export ASAN_OPTIONS="detect_leaks=1:leak_check_at_exit=0:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Seeds: the demo folder, made fresh by this build's tool, and the small committed ones.
demo="$build/fuzz-demo"
rm -rf "$demo"
ASAN_OPTIONS=detect_leaks=0 "$build/velmora-tool" demo-data "$demo" >/dev/null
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

mkdir -p "$build/fuzz-artifacts"
# fuzz_one TARGET: prepares its corpus and runs it; the log is the target's .log file.
fuzz_one() {
  local target="$1" corpus="$build/fuzz-corpus/$1" log="$build/fuzz-artifacts/$1.log"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  cp fuzz/seeds/"$target"/* "$corpus"/
  for f in $(seeds_from_demo "$target"); do cp "$f" "$corpus/demo-$(basename "$(dirname "$f")")-$(basename "$f")"; done
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 \
      -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$target-" \
      "$corpus" >"$log" 2>&1
}

declare -A pids=()
for target in "${targets[@]}"; do
  while (( $(jobs -rp | wc -l) >= parallel )); do wait -n || true; done
  echo "== fuzz_$target: ${seconds} s"
  fuzz_one "$target" &
  pids[$target]=$!
done

failed=()
for target in "${targets[@]}"; do
  log="$build/fuzz-artifacts/$target.log"
  if wait "${pids[$target]}"; then
    echo "fuzz_$target: $(grep -E '^stat::number_of_executed_units' "$log" | tail -n 1)"
  else
    failed+=("$target")
    tail -n 40 "$log"
  fi
done

if [ "${#failed[@]}" -ne 0 ]; then
  echo "fuzzing found problems in: ${failed[*]} (inputs in $build/fuzz-artifacts/)" >&2
  exit 1
fi
echo "fuzzing: no crash in ${#targets[@]} targets"
