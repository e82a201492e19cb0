#include "model/C3dModel.h"

// Placeholder until this format is built.
int C3dModel::ReadNff(FILE* /*in*/)
{
    ErrorMessage("NFF reading is not available in this version");
    return 0;
}
