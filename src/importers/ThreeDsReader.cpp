#include "importers/ThreeDsReader.h"

// Placeholder until this format is built.
int Read3ds(C3dModel& model, std::FILE* /*in*/)
{
    model.ErrorMessage("3D Studio reading is not available in this version");
    return 0;
}
