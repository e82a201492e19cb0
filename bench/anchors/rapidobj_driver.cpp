// rapidobj (threaded) reading an OBJ file into positions and triangle indices, faces fanned
// here (its own Triangulate crashes on a file of two groups with quads). Prints the counts.
#include "rapidobj/rapidobj.hpp"

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2)
        return std::fprintf(stderr, "usage: rapidobj_driver FILE.obj\n"), 2;
    rapidobj::Result result = rapidobj::ParseFile(argv[1], rapidobj::MaterialLibrary::Ignore());
    if (result.error)
        return std::fprintf(stderr, "%s: %s\n", argv[1], result.error.code.message().c_str()), 1;
    std::vector<int> triangles;
    for (const rapidobj::Shape& shape : result.shapes)
    {
        std::size_t corner = 0;
        for (const std::uint8_t n : shape.mesh.num_face_vertices)
        {
            for (std::size_t k = 2; k < n; ++k)
                for (const std::size_t c : {corner, corner + k - 1, corner + k})
                    triangles.push_back(shape.mesh.indices[c].position_index);
            corner += n;
        }
    }
    std::printf("%zu vertices, %zu triangles\n", result.attributes.positions.size() / 3,
                triangles.size() / 3);
    return 0;
}
