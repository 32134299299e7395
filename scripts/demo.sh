#!/usr/bin/env bash
# Builds the kiosk, writes a complete demo kiosk folder in ./demo, puts the kiosk beside its
# data and starts it. The demo uses the built-in demo camera and prints to PDF files in
# demo/prints.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
[ -f build/CMakeCache.txt ] || export CMAKE_GENERATOR=Ninja
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target velmora velmora-tool
[ -d demo ] || ./build/velmora-tool demo-data demo
cp build/velmora demo/velmora
exec ./demo/velmora
