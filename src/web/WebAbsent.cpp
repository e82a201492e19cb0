// What the web build leaves out, each saying so: PNG pictures (the page draws on its canvas),
// simplification (meshoptimizer has no build for it) and POV-Ray runs.

#include "convert/PngPicture.h"
#include "model/MeshSimplify.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>

std::string SavePng(const CImageSurface&, bool, const std::string&)
{
    return "PNG pictures are not in the web build: the page draws the model itself";
}

std::string PngBytes(const CImageSurface&, bool, std::string&)
{
    return "PNG pictures are not in the web build";
}

// Never reached: the page refuses --simplify before reading.
CSimplifyReport SimplifyMesh(C3dModel&, const CSimplifyOptions&)
{
    return {};
}

// The memory file system has nothing to flush, and no program to start (POV-Ray).
extern "C" int sync_file_range(int, off_t, off_t, unsigned int)
{
    return 0;
}
extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*,
                            const posix_spawnattr_t*, char* const[], char* const[])
{
    return ENOSYS;
}
