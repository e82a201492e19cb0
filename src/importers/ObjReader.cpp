#include "model/C3dModel.h"

// Placeholder until this format is built.
int C3dModel::ReadObj(FILE* /*in*/)
{
    ErrorMessage("Wavefront OBJ reading is not available in this version");
    return -1;
}
