#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for a bounded time on seeds from the demo folder and fuzz/seeds. Fails when any
# target crashes, leaks, trips a sanitizer or breaks a check; the input that did it is kept in
# build-fuzz/fuzz-artifacts/.
#
#   fuzz/run.sh [SECONDS_PER_TARGET]     (default 20; environment: JOBS, default 2)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
jobs="${JOBS:-2}"
build=build-fuzz
targets=(board_container baby_container profile stats word_list bmp jpeg)

if ! command -v clang++-14 >/dev/null; then
  echo "fuzz/run.sh needs clang-14 and libclang-rt-14-dev (libFuzzer)" >&2
  exit 1
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DVELMORA_FUZZ=ON -DVELMORA_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j"$jobs" --target velmora_fuzzers velmora-tool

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

failed=()
mkdir -p "$build/fuzz-artifacts"
for target in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$target"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  cp fuzz/seeds/"$target"/* "$corpus"/
  for f in $(seeds_from_demo "$target"); do cp "$f" "$corpus/demo-$(basename "$(dirname "$f")")-$(basename "$f")"; done
  echo "== fuzz_$target: ${seconds} s on $(ls "$corpus" | wc -l) seeds"
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 \
       -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$target-" \
       "$corpus" >"$build/fuzz-artifacts/$target.log" 2>&1; then
    failed+=("$target")
    tail -n 40 "$build/fuzz-artifacts/$target.log"
  else
    grep -E '^stat::number_of_executed_units|^#[0-9]+ *DONE' "$build/fuzz-artifacts/$target.log" | tail -n 2
  fi
done

if [ "${#failed[@]}" -ne 0 ]; then
  echo "fuzzing found problems in: ${failed[*]} (inputs in $build/fuzz-artifacts/)" >&2
  exit 1
fi
echo "fuzzing: no crash in ${#targets[@]} targets"
