#include "model/C3dModel.h"

// Placeholder until this format is built.
int C3dModel::ReadAoff(FILE* /*in*/)
{
    ErrorMessage("AOFF (.geo) reading is not available in this version");
    return -1;
}
