/*
 * Hands the benchmarks the paths of their input meshes and output files, making what is missing on
 * the way. Both mesh functions go through MeshDir, whose first call runs the Python generator
 * unless the large set is already there. A failed generator run is reported on standard error and
 * the path is returned all the same, so the caller meets the failure on opening the file.
 */
#include "BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace
{
const std::string& MeshDir()
{
    static const std::string dir = []
    {
        const std::string d = std::string(MW_BENCH_WORK) + "/meshes";
        // torus_large.json stands for the whole large set: if only a file of another format is
        // missing, nothing is generated.
        if (!std::filesystem::exists(d + "/torus_large.json"))
        {
            if (!std::filesystem::exists(std::string(MW_BENCH_DIR) + "/gen_meshes.py"))
            {
                std::fprintf(stderr,
                             "no mesh generator: '%s/gen_meshes.py' not found; configure with "
                             "-DMESHWRIGHT_BENCH_DIR=FOLDER\n",
                             MW_BENCH_DIR);
                std::exit(1);
            }
            std::filesystem::create_directories(d);
            const std::string command = "python3 '" + std::string(MW_BENCH_DIR) +
                                        "/gen_meshes.py' --size large --out '" + d + "'";
            if (std::system(command.c_str()) != 0)
                std::fprintf(stderr, "mesh generation failed: %s\n", command.c_str());
        }
        return d;
    }();
    return dir;
}
} // namespace

std::string BenchMesh(const std::string& fileName)
{
    return MeshDir() + "/" + fileName;
}

std::string BenchMesh2M()
{
    const std::string path = MeshDir() + "/torus_2m.obj";
    if (!std::filesystem::exists(path))
    {
        // A grid of 2000 by 500 cells with two triangles each gives the 2,000,000.
        const std::string command = "python3 '" + std::string(MW_BENCH_DIR) +
                                    "/gen_meshes.py' --nu 2000 --nv 500 --quad-every 0 "
                                    "--group-limit 1000000000 --formats obj --name torus_2m "
                                    "--out '" +
                                    MeshDir() + "' > /dev/null";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "mesh generation failed: %s\n", command.c_str());
    }
    return path;
}

std::string BenchScratch(const std::string& fileName)
{
    std::filesystem::create_directories(std::string(MW_BENCH_WORK) + "/scratch");
    return std::string(MW_BENCH_WORK) + "/scratch/" + fileName;
}
