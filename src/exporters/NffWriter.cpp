#include "model/C3dModel.h"

// Placeholder until this format is built.
int C3dModel::WriteNff(FILE* /*out*/, double /*scale*/)
{
    ErrorMessage("NFF writing is not available in this version");
    return 0;
}
