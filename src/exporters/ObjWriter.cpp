#include "model/C3dModel.h"

// Placeholder until this format is built.
int C3dModel::WriteObj(FILE* /*out*/, double /*scale*/)
{
    ErrorMessage("Wavefront OBJ writing is not available in this version");
    return 0;
}
