/*
 * Routes the model's glTF calls through registered function pointers, or reports an error and
 * returns 0 while the pointer is null.
 */
#include "model/GltfLink.h"

#include "model/C3dModel.h"

namespace
{
// Null before any dynamic initialization runs, so a registration from another file's static
// constructor is not overwritten.
CGltfRead g_read = nullptr;
CGltfWrite g_write = nullptr;

int NotBuiltIn(C3dModel& model)
{
    model.ErrorMessage("glTF is not built into this program");
    return 0;
}
} // namespace

void RegisterGltfReader(CGltfRead read)
{
    g_read = read;
}

void RegisterGltfWriter(CGltfWrite write)
{
    g_write = write;
}

int C3dModel::ReadGltf(const char* path)
{
    return g_read ? g_read(*this, path) : NotBuiltIn(*this);
}

int C3dModel::WriteGltf(FILE* out, double scale)
{
    return g_write ? g_write(*this, out, scale, false) : NotBuiltIn(*this);
}

int C3dModel::WriteGlb(FILE* out, double scale)
{
    // Same writer as WriteGltf, with binary set.
    return g_write ? g_write(*this, out, scale, true) : NotBuiltIn(*this);
}
