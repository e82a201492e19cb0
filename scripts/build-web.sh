#!/bin/sh
# Builds the WebAssembly page into build-web/site (serve it with
# python3 -m http.server -d build-web/site). Installs Debian's emscripten where it is missing.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$root/build-web"}
if ! command -v emcmake >/dev/null 2>&1; then
    echo "build-web: installing Debian's emscripten" >&2
    if [ "$(id -u)" = 0 ]; then sudo=; else sudo=sudo; fi
    $sudo apt-get install -y emscripten >&2
fi
# Debian's emscripten finds its JavaScript tools (acorn) where Debian's node keeps them, also
# when another node comes first on PATH.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
emcmake cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$out" -j "${MW_JOBS:-4}"
echo "build-web: the page is in $out/site" >&2
