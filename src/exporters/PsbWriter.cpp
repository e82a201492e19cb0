#include "model/C3dModel.h"

// Placeholder until this format is built.
int C3dModel::WritePsb(FILE* /*out*/, double /*scale*/)
{
    ErrorMessage("PovSB writing is not available in this version");
    return 0;
}
