#!/usr/bin/env bash
# Converts every corpus model ($MESHWRIGHT_CORPUS_DIR, else ../shared/corpus) with every writer
# under valgrind and fails on any memory error or leak. Builds meshwright-convert in build-leak
# unless MW_CONVERT names one.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
corpus=${MESHWRIGHT_CORPUS_DIR:-$root/../shared/corpus}
# Without the model corpus the repository's own models stand in.
models=("$corpus")
if [ ! -d "$corpus" ]; then
    echo "no model corpus at $corpus; checking samples/ and tests/data/ instead"
    models=(samples tests/data)
fi
build=${MW_LEAK_BUILD:-$root/build-leak}
convert=${MW_CONVERT:-}
if [ -z "$convert" ]; then
    [ -f "$build/CMakeCache.txt" ] ||
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMESHWRIGHT_GUI=OFF \
          -DMESHWRIGHT_TESTS=OFF -DMESHWRIGHT_BENCH=OFF >/dev/null
    cmake --build "$build" --target meshwright-convert
    convert=$build/bin/meshwright-convert
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
writers="pov inc dxf asc nff psb raw tpo obj stl ply gltf glb"

# One conversion: valgrind's exit status 1 would mix with the converter's own 1 (an error
# reported while reading), so its log decides; a crash shows as a status above 1.
check()
{
    local input=$1 writer=$2 work=$3 convert=$4 name log status
    name=${input//\//_} # files of one name in two folders must not share a log
    log="$work/$name.$writer.log"
    status=0
    MESHWRIGHT_FREE_AT_EXIT=1 valgrind --leak-check=full --error-exitcode=1 --log-file="$log" \
        "$convert" --partial --as "$writer" "$input" "$work/$name.out.$writer" \
        >/dev/null 2>&1 || status=$?
    if ! grep -q 'ERROR SUMMARY: 0 errors' "$log" || [ "$status" -gt 1 ]; then
        echo "LEAK CHECK FAILED: $name -> $writer (exit $status)"
        sed -n '/HEAP SUMMARY/,$p' "$log" | head -40
        grep -B2 -A12 'Invalid\|uninitialised\|definitely lost in' "$log" | head -60
        return 1
    fi
    rm -f "$log" "$work/$name.out.$writer"
}
export -f check

mapfile -d '' inputs < <(find "${models[@]}" -type f \( -iname '*.geo' -o -iname '*.raw' \
    -o -iname '*.tpo' -o -iname '*.nff' -o -iname '*.obj' -o -iname '*.dxf' -o -iname '*.3ds' \
    -o -iname '*.stl' -o -iname '*.ply' -o -iname '*.gltf' -o -iname '*.glb' \) \
    -print0 | sort -z)
for input in "${inputs[@]}"; do
    for writer in $writers; do
        printf '%s\0%s\0' "$input" "$writer"
    done
done | xargs -0 -n 2 -P "$(nproc)" bash -c 'check "$0" "$1" "'"$work"'" "'"$convert"'"'
echo "leak check passed: ${#inputs[@]} models x $(wc -w <<<"$writers") writers"
