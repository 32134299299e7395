#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# deps.sh installed every program and service the tests start (CUPS, cups-pdf, poppler-utils,
# ippeveprinter, Xvfb, PulseAudio, PostgreSQL, strace...): here a missing one fails its tests
# instead of skipping them (REQUIRE_SERVICE, tests/support/services.h).
export VELMORA_REQUIRE_SERVICES=1
bash scripts/format.sh --check
bash scripts/shellcheck.sh

# --- Robustness build, in the background ------------------------------------------------
# The unit tests and the fuzz targets under AddressSanitizer and UBSan, in one clang build
# folder (build-fuzz; needs clang and libclang-rt-dev). It compiles at low priority on
# the cores the Release build and tests leave idle: the build's links and code generators, and
# the whole-program tests, which spend half their time waiting on their X servers, the print
# service and the sound server. VELMORA_ROBUSTNESS=0 skips it and its stage.
robust="${VELMORA_ROBUSTNESS:-1}"
robust_log="$PWD/build-fuzz/robustness-build.log"
background=""
tidy_job=""
# await_stage PID LOG WHAT: waits for a stage run in the background; when it failed, shows its
# log and ends the script.
await_stage() {
  if ! wait "$1"; then
    cat "$2" >&2
    echo "$3 failed (log above: $2)" >&2
    exit 1
  fi
}
# A failing stage ends the script: the background build, or the sanitized tests, go with it.
stop_tree() {
  local child
  for child in $(pgrep -P "$1" || true); do stop_tree "$child"; done
  kill "$1" 2>/dev/null || true
}
trap 'for job in $background $tidy_job; do stop_tree "$job"; done' EXIT
if [ "$robust" != 0 ]; then
  mkdir -p build-fuzz
  JOBS="$(nproc)" nice -n 10 bash scripts/sanitize.sh --build-only >"$robust_log" 2>&1 &
  background=$!
fi

# The release preset (CMakePresets.json): no debug information, warnings as errors, lld.
# Ninja for a new folder; an older folder keeps the generator it was made with.
[ -f build/CMakeCache.txt ] || export CMAKE_GENERATOR=Ninja
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
# clang-tidy on every source of ours, as this build compiles it, at low priority beside the
# tests, which leave cores idle while they wait on their X servers and services.
tidy_log="$PWD/build/tidy.log"
nice -n 10 bash scripts/tidy.sh build --all >"$tidy_log" 2>&1 &
tidy_job=$!

ctest --preset release -j"$(nproc)"

job="$tidy_job"
tidy_job=""
await_stage "$job" "$tidy_log" "clang-tidy"
tail -n 1 "$tidy_log"

# --- Debian package ---------------------------------------------------------------------
# cpack -G DEB from this build, checked and unpacked into a throwaway root (dpkg -x), where the
# packaged velmora-tool checks the packaged starter folder. Nothing is installed here.
bash packaging/check-package.sh build

# --- Robustness -------------------------------------------------------------------------
# The unit tests again under the sanitizers, and every fuzz target for 15 s, in one queue with
# a core for each job: the programs first, the longest leading, then the fuzz targets, whose
# 15 s each fill the cores while the last programs end.
if [ "$robust" != 0 ]; then
  build_pid="$background"
  background=""
  await_stage "$build_pid" "$robust_log" "the sanitizer build"
  bash fuzz/run.sh --prepare
  mapfile -t programs < <(bash scripts/sanitize.sh --list)
  mapfile -t fuzz_targets < <(bash fuzz/run.sh --targets)
  {
    printf 'scripts/sanitize.sh --run %s\n' "${programs[@]}"
    printf 'fuzz/run.sh --run %s 15\n' "${fuzz_targets[@]}"
  } | xargs -P "$(nproc)" -L 1 bash || {
    echo "the sanitizer stage failed (above)" >&2
    exit 1
  }
  echo "sanitizers: ${#programs[@]} programs passed; fuzzing: no crash in ${#fuzz_targets[@]} targets"
fi
