#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/format.sh --check
# Release: the tests need no debug information, and leaving it out saves a fifth of the build.
cmake -S . -B build -DVELMORA_WERROR=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
bash scripts/tidy.sh build  # clang-tidy on what changed since the last commit or $VELMORA_TIDY_BASE
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 300

# --- Debian package ---------------------------------------------------------------------
# cpack -G DEB from this build, checked and unpacked into a throwaway root (dpkg -x), where the
# packaged velmora-tool checks the packaged starter folder. Nothing is installed here.
(cd .. && bash packaging/check-package.sh build)

# --- Robustness -------------------------------------------------------------------------
# The unit tests again under AddressSanitizer and UBSan, then every fuzz target for 15 s; both
# in one clang build folder (build-fuzz; needs clang-14 and libclang-rt-14-dev).
# VELMORA_ROBUSTNESS=0 skips both.
if [ "${VELMORA_ROBUSTNESS:-1}" != 0 ]; then
  cd ..
  JOBS="$(nproc)" bash scripts/sanitize.sh
  JOBS="$(nproc)" bash fuzz/run.sh 15
fi
