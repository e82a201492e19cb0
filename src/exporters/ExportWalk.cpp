#include "exporters/ExportWalk.h"

int WriteFailed(C3dModel& model)
{
    model.ErrorMessage("Write Error: Out of Disk Space?");
    model.EndWait();
    return 0;
}

bool FlushTested(C3dModel& model, std::FILE* out)
{
    // A small file sits in the stream's buffer until it is flushed, so a full disk shows up here.
    if (std::fflush(out) == 0)
        return true;
    WriteFailed(model);
    return false;
}

int WriteFinished(C3dModel& model, std::FILE* out)
{
    if (!FlushTested(model, out))
        return 0;
    model.StatusMessage("File Saved");
    model.SetModified(false);
    model.EndWait();
    return 1;
}
