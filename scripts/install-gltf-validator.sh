#!/usr/bin/env bash
# Installs the Khronos glTF validator (npm package gltf-validator) into a folder of the build:
#   scripts/install-gltf-validator.sh BUILD/gltf-validator
# Needs node and npm (scripts/install-deps.sh installs them). Exits 0 when it is there.
set -euo pipefail
dir=${1:?give the folder to install into}
version=2.0.0-dev.3.10
if [ -f "$dir/node_modules/gltf-validator/package.json" ] &&
   grep -q "\"version\": \"$version\"" "$dir/node_modules/gltf-validator/package.json"; then
    exit 0
fi
command -v npm >/dev/null || { echo "npm is not installed"; exit 1; }
mkdir -p "$dir"
npm install --prefix "$dir" --no-audit --no-fund --no-save --silent "gltf-validator@$version"
