#include "model/C3dModel.h"

// Placeholder until this format is built.
int C3dModel::WriteDxf(FILE* /*out*/, double /*scale*/)
{
    ErrorMessage("DXF writing is not available in this version");
    return 0;
}
