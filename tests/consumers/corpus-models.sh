# The legacy corpus models the consumer tests convert: every file of the formats read before
# STL, PLY and glTF. Sourced by the scripts beside it; prints one path per line.
legacy_models()
{
    local corpus=$1
    find "$corpus/geo" "$corpus/dxf" "$corpus/3ds" "$corpus/nff" "$corpus/raw" "$corpus/obj" \
        -type f ! -name '*.mtl' 2>/dev/null | sort
}

# A file name for a model's outputs: its folder and name, with the dot as "_".
output_name()
{
    local path=$1
    echo "$(basename "$(dirname "$path")")_$(basename "$path" | tr '.' '_')"
}
