#!/usr/bin/env bash
# Builds everything and runs every test; the desktop tests on a private X server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release ${MESHWRIGHT_CMAKE_ARGS:-}
cmake --build build
scripts/with-display.sh ctest --test-dir build --output-on-failure -j "$(nproc)"
