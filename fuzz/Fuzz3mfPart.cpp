// 3MF's model part as the input: the XML a package holds, read as the package reader reads it
// and finished as every read is.

#include "importers/ReadContext.h"
#include "importers/ThreeMfReader.h"
#include "model/C3dModel.h"

#include <cstddef>
#include <cstdint>

namespace
{
class CQuiet : public Messages
{
public:
    void Status(const char*) override {}
    void Error(const char*) override {}
    void Info(const char*) override {}
    bool ShowsStatus() const override { return false; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    C3dModel model;
    CQuiet messages;
    model.SetMessages(&messages);
    ReadOptions options;
    options.partialRead = 1;
    CReadContext read(model, options, messages);
    read.Clear(true);
    Read3mfModelPart(read, reinterpret_cast<const char*>(data), size, nullptr, nullptr);
    read.ReleaseVertexHash();
    read.FinishRead();
    return 0;
}
