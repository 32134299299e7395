#!/usr/bin/env bash
# Builds targets in build-fuzz: clang with AddressSanitizer and UBSan on everything and
# libFuzzer's coverage instrumentation on the libraries (fuzz/CMakeLists.txt). The sanitizer
# run of the unit tests (scripts/sanitize.sh) and the fuzz targets (fuzz/run.sh) share this one
# folder, so the libraries are compiled once for both.
#
#   scripts/sanitized-build.sh TARGET...     (environment: JOBS, default 2)
set -euo pipefail
cd "$(dirname "$0")/.."
build="build-fuzz"

# clang is the release's own (scripts/deps.sh installs it, with its sanitizer runtime).
if ! command -v clang++ >/dev/null; then
  echo "the sanitizer build needs clang and libclang-rt-dev (libFuzzer): run scripts/deps.sh" >&2
  exit 1
fi
# The unit tests and the fuzz targets may build here at the same time: one at a time.
mkdir -p "$build"
exec 9>"$build/.build-lock"
flock 9
# The sanitize preset (CMakePresets.json) makes the folder.
[ -f "$build/CMakeCache.txt" ] || cmake --preset sanitize >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target "$@"
