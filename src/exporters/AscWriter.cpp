#include "model/C3dModel.h"

// Placeholder until this format is built.
int C3dModel::WriteAsc(FILE* /*out*/, double /*scale*/)
{
    ErrorMessage("3D Studio ASCII writing is not available in this version");
    return 0;
}
