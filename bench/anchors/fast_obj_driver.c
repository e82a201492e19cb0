/* fast_obj reading an OBJ file into positions and triangle indices (faces fanned), as a
   converter needs them. Prints the counts. */
#define FAST_OBJ_IMPLEMENTATION
#include "fast_obj.h"

#include <stdio.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return fprintf(stderr, "usage: fast_obj_driver FILE.obj\n"), 2;
    fastObjMesh* mesh = fast_obj_read(argv[1]);
    if (!mesh)
        return fprintf(stderr, "%s: not read\n", argv[1]), 1;
    /* A face of n corners fans into n - 2 triangles. Counting them first lets the index array be
       allocated once at its full size. */
    size_t triangles = 0;
    for (unsigned f = 0; f < mesh->face_count; ++f)
        if (mesh->face_vertices[f] >= 3)
            triangles += mesh->face_vertices[f] - 2;
    unsigned* indices = (unsigned*)malloc((triangles ? triangles : 1) * 3 * sizeof(unsigned));
    size_t at = 0, corner = 0;
    for (unsigned f = 0; f < mesh->face_count; ++f)
    {
        const unsigned n = mesh->face_vertices[f];
        /* Each triangle joins the face's first corner to two neighbouring ones: a quad 0 1 2 3
           gives 0 1 2 and 0 2 3. */
        for (unsigned k = 2; k < n; ++k)
        {
            indices[at++] = mesh->indices[corner].p;
            indices[at++] = mesh->indices[corner + k - 1].p;
            indices[at++] = mesh->indices[corner + k].p;
        }
        /* Faces with fewer than three corners must be stepped over too, or later faces would start
           at the wrong corner. */
        corner += n;
    }
    /* fast_obj keeps a dummy position at index 0, which is not counted. */
    printf("%u vertices, %zu triangles\n", mesh->position_count - 1, triangles);
    return 0;
}
