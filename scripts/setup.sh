#!/usr/bin/env bash
# Installs what is missing, builds, and converts the bundled sample model to a POV-Ray scene.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
build/bin/meshwright-convert samples/house.raw build/house.pov
echo "Converted samples/house.raw to $(pwd)/build/house.pov"
echo "Programs: build/bin/meshwright-convert (command line), build/bin/meshwright (desktop)"
