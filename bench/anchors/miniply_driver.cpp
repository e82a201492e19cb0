// miniply reading a PLY file's vertex positions and face indices (triangulated where a face
// has more corners), as a converter needs them. Prints the counts.
#include "miniply.h"

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2)
        return std::fprintf(stderr, "usage: miniply_driver FILE.ply\n"), 2;
    miniply::PLYReader reader(argv[1]);
    if (!reader.valid())
        return std::fprintf(stderr, "%s: not read\n", argv[1]), 1;
    std::vector<float> positions;
    std::vector<int> indices;
    uint32_t vertices = 0;
    // Elements come in the order the file stores them, and one that is neither vertices nor faces
    // is passed over without being loaded.
    for (; reader.has_element(); reader.next_element())
    {
        if (reader.element_is(miniply::kPLYVertexElement) && reader.load_element())
        {
            uint32_t pos[3];
            if (!reader.find_pos(pos))
                return std::fprintf(stderr, "%s: no x, y, z\n", argv[1]), 1;
            // Kept beyond this branch because triangulating the faces needs the vertex count as
            // well as the positions.
            vertices = reader.num_rows();
            positions.resize(3 * static_cast<std::size_t>(vertices));
            reader.extract_properties(pos, 3, miniply::PLYPropertyType::Float, positions.data());
        }
        else if (reader.element_is(miniply::kPLYFaceElement) && reader.load_element())
        {
            uint32_t list[1];
            if (!reader.find_indices(list))
                return std::fprintf(stderr, "%s: no vertex indices\n", argv[1]), 1;
            // One face with other than three corners sends the whole list through triangulation.
            // It reads the positions, so the vertex element has to be loaded first.
            if (reader.requires_triangulation(list[0]))
            {
                indices.resize(3 * static_cast<std::size_t>(reader.num_triangles(list[0])));
                reader.extract_triangles(list[0], positions.data(), vertices,
                                         miniply::PLYPropertyType::Int, indices.data());
            }
            else
            {
                // With triangles alone the list lengths add up to three a face, so the corners can
                // be copied as they are: 12 faces give 36 indices.
                indices.resize(reader.sum_of_list_counts(list[0]));
                reader.extract_list_property(list[0], miniply::PLYPropertyType::Int,
                                             indices.data());
            }
        }
    }
    // Both branches leave three indices a triangle. Two quads become four triangles, 12 indices,
    // and print as 4.
    std::printf("%u vertices, %zu triangles\n", vertices, indices.size() / 3);
    return 0;
}
