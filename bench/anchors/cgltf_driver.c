/* cgltf reading a GLB or glTF file's triangle primitives into positions and triangle
   indices; with --weld the positions then welded exactly (weld.h), as the converter merges
   bit-equal corners. Prints the counts. */
#define CGLTF_IMPLEMENTATION
#include "cgltf.h"
#include "weld.h"

#include <stdio.h>

/* Each triangle primitive is counted by itself. A position used by two primitives therefore counts
   in both, even with --weld, because the weld table is set up anew for each one. */
int main(int argc, char** argv)
{
    /* weld is 0 or 1 and also shifts the arguments: a file alone gives argc 2 and the path in
       argv[1], while --weld and a file give argc 3 and the path in argv[2]. */
    const int weld = argc == 3 && strcmp(argv[1], "--weld") == 0;
    if (argc != 2 + weld)
        return fprintf(stderr, "usage: cgltf_driver [--weld] FILE.glb\n"), 2;
    const char* path = argv[1 + weld];
    cgltf_options options;
    memset(&options, 0, sizeof options);
    cgltf_data* data = NULL;
    /* Parsing gives the structure only; the buffers must be loaded as well before the accessors
       can be unpacked. */
    if (cgltf_parse_file(&options, path, &data) != cgltf_result_success ||
        cgltf_load_buffers(&options, data, path) != cgltf_result_success)
        return fprintf(stderr, "%s: not read\n", path), 1;
    size_t vertices = 0, triangles = 0;
    for (cgltf_size m = 0; m < data->meshes_count; ++m)
        for (cgltf_size p = 0; p < data->meshes[m].primitives_count; ++p)
        {
            const cgltf_primitive* prim = &data->meshes[m].primitives[p];
            const cgltf_accessor* position = NULL;
            for (cgltf_size a = 0; a < prim->attributes_count; ++a)
                if (prim->attributes[a].type == cgltf_attribute_type_position)
                    position = prim->attributes[a].data;
            if (!position || prim->type != cgltf_primitive_type_triangles)
                continue;
            float* points = (float*)malloc(position->count * 3 * sizeof(float));
            cgltf_accessor_unpack_floats(position, points, position->count * 3);
            /* Without an index list each vertex is one corner in file order, so the indices below
               become 0, 1, 2 and so on. */
            const size_t corners = prim->indices ? prim->indices->count : position->count;
            uint32_t* indices = (uint32_t*)malloc((corners ? corners : 1) * sizeof(uint32_t));
            if (prim->indices)
                cgltf_accessor_unpack_indices(prim->indices, indices, sizeof(uint32_t), corners);
            else
                for (size_t c = 0; c < corners; ++c)
                    indices[c] = (uint32_t)c;
            if (weld)
            {
                anchor_weld w;
                /* number maps each vertex to its welded number. If vertices 0 and 3 are bit-equal
                   they get the same number, and the loop over the corners then makes their indices
                   equal. */
                uint32_t* number = (uint32_t*)malloc(position->count * sizeof(uint32_t));
                if (!number || !anchor_weld_init(&w, position->count))
                    return fprintf(stderr, "out of memory\n"), 1;
                for (size_t v = 0; v < position->count; ++v)
                    number[v] = anchor_weld_add(&w, points + 3 * v);
                for (size_t c = 0; c < corners; ++c)
                    indices[c] = number[indices[c]];
                vertices += w.count;
            }
            else
                vertices += position->count;
            /* Whole triangles only: 8 corners count as 2. */
            triangles += corners / 3;
        }
    printf("%zu vertices, %zu triangles\n", vertices, triangles);
    return 0;
}
