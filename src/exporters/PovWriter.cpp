#include "model/C3dModel.h"

// Placeholder until this format is built.
int C3dModel::WritePov(FILE* /*out*/, double /*scale*/)
{
    ErrorMessage("POV-Ray scene writing is not available in this version");
    return 0;
}
