#!/usr/bin/env bash
# Every legacy corpus model written as .gltf (buffer beside it, and embedded) and as .glb, plain
# and with --draco, is accepted by the Khronos glTF validator with no error and no warning (it
# checks the Draco files' JSON, views and accessors; it does not decode Draco's bytes).
#   gltf-validator.sh CONVERTER BUILD_DIR CORPUS_DIR SOURCE_DIR
# Exits 77 (skipped) with its reason where node, the validator or the corpus cannot be had.
set -uo pipefail
convert=$1 build=$2 corpus=$3 source=$4
here=$(dirname "$0")
. "$here/corpus-models.sh"
skip() { echo "skipped: $*"; exit 77; }
[ -n "$corpus" ] && [ -d "$corpus" ] || skip "no corpus folder '$corpus'"
command -v node >/dev/null || skip "node is not installed (scripts/install-deps.sh installs it)"
"$source/scripts/install-gltf-validator.sh" "$build/gltf-validator" ||
    skip "the npm package gltf-validator could not be installed into $build/gltf-validator"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
files=()
while IFS= read -r model; do
    name=$(output_name "$model")
    for form in gltf glb embedded draco draco_gltf; do
        case $form in
            embedded) target=$out/${name}_embedded.gltf args=(--gltf-embed) ;;
            draco) target=$out/${name}_draco.glb args=(--draco) ;;
            draco_gltf) target=$out/${name}_draco.gltf args=(--draco=0) ;;
            *) target=$out/$name.$form args=() ;;
        esac
        if "$convert" "${args[@]}" "$model" "$target" 2>"$out/err"; then
            files+=("$target")
        elif [ -e "$target" ]; then
            echo "FAILED: $model: the converter failed but wrote $target"; exit 1
        else
            echo "not written (the converter refused the model): $model: $(head -1 "$out/err")"
        fi
    done
done < <(legacy_models "$corpus")
[ ${#files[@]} -gt 0 ] || { echo "FAILED: nothing was written"; exit 1; }
node "$here/validate-gltf.js" "$build/gltf-validator" "${files[@]}"
