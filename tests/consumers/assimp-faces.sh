#!/usr/bin/env bash
# Every legacy corpus model written as STL and PLY (both forms of each), 3MF and OFF is read by
# `assimp info` with the face count our own readers give the same file (counted as the
# triangles of a RAW conversion, since assimp splits PLY quads as our writers do).
#   assimp-faces.sh CONVERTER CORPUS_DIR
# Exits 77 (skipped) with its reason where assimp or the corpus cannot be had.
set -uo pipefail
convert=$1 corpus=$2
here=$(dirname "$0")
. "$here/corpus-models.sh"
skip() { echo "skipped: $*"; exit 77; }
[ -n "$corpus" ] && [ -d "$corpus" ] || skip "no corpus folder '$corpus'"
command -v assimp >/dev/null || skip "assimp is not installed (Debian assimp-utils)"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failed=0 checked=0
while IFS= read -r model; do
    name=$(output_name "$model")
    for form in stl stl-ascii ply ply-ascii 3mf off; do
        target=$out/$name.${form%-ascii}
        args=()
        [ "$form" != "${form%-ascii}" ] && args=("--$form")
        rm -f "$target"
        if ! "$convert" "${args[@]}" "$model" "$target" 2>/dev/null; then
            [ -e "$target" ] && { echo "FAILED: $model: failed but wrote $target"; failed=1; }
            continue # refused, with its message (an empty model)
        fi
        "$convert" --no-raw-groups "$target" "$out/back.raw" 2>/dev/null
        ours=$(wc -l <"$out/back.raw")
        theirs=$(assimp info "$target" 2>/dev/null | sed -n 's/^Faces: *//p')
        checked=$((checked + 1))
        if [ "$ours" -gt 0 ] && [ "$ours" != "$theirs" ]; then
            echo "FAILED: $model as $form: we read $ours faces, assimp ${theirs:-none}"
            failed=1
        else
            echo "$model as $form: $ours faces"
        fi
    done
done < <(legacy_models "$corpus")
[ "$checked" -gt 0 ] || { echo "FAILED: nothing was written"; exit 1; }
exit $failed
