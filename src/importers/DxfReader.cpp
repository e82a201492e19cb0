#include "model/C3dModel.h"

// Placeholder until this format is built.
int C3dModel::ReadDxf(const char* /*path*/)
{
    ErrorMessage("DXF reading is not available in this version");
    return 0;
}
