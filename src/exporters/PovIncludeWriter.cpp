#include "model/C3dModel.h"

// Placeholder until this format is built.
int C3dModel::WritePovInclude(FILE* /*out*/, double /*scale*/)
{
    ErrorMessage("POV-Ray include writing is not available in this version");
    return 0;
}
