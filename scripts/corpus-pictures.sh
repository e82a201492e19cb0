#!/usr/bin/env bash
# Pictures of every corpus model in each view mode (smooth, flat, edges, wireframe) and its
# thumbnail, written by meshwright-convert into OUTDIR/MODE/FOLDER-NAME.png; with ImageMagick's
# montage, one contact sheet per mode as well (OUTDIR/MODE.png), to look at them all at once.
#
#   scripts/corpus-pictures.sh [--convert PROGRAM] [--corpus DIR] [--orbit YAW,PITCH] OUTDIR
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
convert_program="$here/build/bin/meshwright-convert"
corpus="$here/../shared/corpus"
orbit="30,20"
while [ $# -gt 1 ]; do
    case "$1" in
    --convert) convert_program=$2; shift 2 ;;
    --corpus) corpus=$2; shift 2 ;;
    --orbit) orbit=$2; shift 2 ;;
    *) break ;;
    esac
done
if [ $# -ne 1 ]; then
    echo "usage: scripts/corpus-pictures.sh [--convert PROGRAM] [--corpus DIR] [--orbit YAW,PITCH] OUTDIR" >&2
    exit 2
fi
out=$1
if [ ! -d "$corpus" ]; then
    echo "corpus-pictures.sh: no corpus folder $corpus" >&2
    exit 1
fi
modes="smooth flat edges wireframe"
for mode in $modes thumbnail; do
    mkdir -p "$out/$mode"
done
made=0 refused=0
while IFS= read -r model; do
    name=$(basename "$(dirname "$model")")-$(basename "$model")
    name=${name//[^A-Za-z0-9_.-]/_}
    for mode in $modes; do
        if "$convert_program" -q --shade "$mode" --orbit "$orbit" --size 320x240 "$model" \
            "$out/$mode/$name.png" 2>>"$out/messages.txt"; then
            made=$((made + 1))
        else
            refused=$((refused + 1))
        fi
    done
    "$convert_program" -q --thumbnail 128 "$model" "$out/thumbnail/$name.png" \
        2>>"$out/messages.txt" || true
done < <(find "$corpus" -type f \( -iname '*.3ds' -o -iname '*.dxf' -o -iname '*.geo' \
    -o -iname '*.nff' -o -iname '*.obj' -o -iname '*.raw' -o -iname '*.stl' -o -iname '*.ply' \
    -o -iname '*.gltf' -o -iname '*.glb' \) | sort)
echo "$made pictures written, $refused refused (their messages: $out/messages.txt)"
if command -v montage >/dev/null && montage -version 2>/dev/null | grep -q ImageMagick; then
    for mode in $modes thumbnail; do
        montage "$out/$mode"/*.png -tile 8x -geometry +2+2 -background '#808080' "$out/$mode.png"
        echo "contact sheet: $out/$mode.png"
    done
fi
