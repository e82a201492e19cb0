#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the package and the README's examples need;
# prints the command when not root.
set -euo pipefail
packages=(cmake ninja-build g++ python3 libgtest-dev libbenchmark-dev qt6-base-dev
          povray clang libclang-rt-14-dev nlohmann-json3-dev valgrind clang-format
          povray-includes libx11-dev xvfb xauth openbox x11-utils xdotool python3-xlib poppler-utils
          git dpkg-dev file man-db desktop-file-utils shared-mime-info libpng-dev
          libtinygltf-dev nodejs
          libmeshoptimizer-dev
          libzip-dev libpugixml-dev pkg-config  # 3MF: its zip package and its XML
          libdraco-dev draco gltfpack # compressed glTF: decoded by Draco and meshoptimizer,
                                      # made for the tests by the formats' own tools
          # the Python module and its tests: Debian's interpreter, NumPy, Dask, pytest; meshio
          # is the peer of its benchmark
          pybind11-dev python3-dev python3-numpy python3-pytest python3-dask python3-distributed
          python3-meshio
          assimp-utils  # assimp: the peer in bench/compare_peers.py, and the reader that checks
                        # the STL and PLY files we write
          python3-ezdxf  # writes the DXF drawings of every release that the DXF reader is tested on
          emscripten chromium) # the WebAssembly page (scripts/build-web.sh) and its browser test
# Some node builds bring npm with them; Debian's npm is needed only where none is there.
command -v npm >/dev/null 2>&1 || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:"
    echo "  sudo apt-get install -y ${missing[*]}"
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q || true
apt-get install -y -q --no-install-recommends "${missing[@]}"
