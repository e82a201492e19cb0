// The formats whose libraries have no web build (libzip and pugixml for 3MF, Draco and
// meshoptimizer for compressed glTF): each refuses with a message that says so.

#include "exporters/GltfDraco.h"
#include "exporters/Writers.h"
#include "importers/GltfCompressed.h"
#include "importers/Readers.h"
#include "model/Messages.h"

#include <stdexcept>

namespace
{
constexpr const char* kNo3mf = "3MF is not in the web build; use meshwright-convert";
}

ReadResult Read3mf(C3dModel&, const ReadInput& input, const ReadOptions&, Messages& messages)
{
    messages.ErrorMessage("%s: %s", input.path ? input.path : "-", kNo3mf);
    return {true, kNo3mf, ""};
}

WriteResult Write3mf(const C3dModel&, const WriteTarget&, const WriteOptions&, Messages& messages)
{
    messages.ErrorMessage("%s", kNo3mf);
    return {true, kNo3mf};
}

// Every required extension but the texture transform, which the reader applies, is one the web
// build cannot decode.
std::string UnreadableRequiredExtension(const std::vector<std::string>& required)
{
    for (const std::string& name : required)
        if (name != "KHR_texture_transform")
            return name + " (not in the web build)";
    return {};
}

bool UsesCompression(const std::vector<unsigned char>&)
{
    return false;
}

bool PrepareCompressed(std::vector<unsigned char>&, std::string& error)
{
    error = "compressed glTF is not in the web build";
    return false;
}

bool DecodeCompressed(tinygltf::Model&, std::size_t, std::string& error)
{
    error = "compressed glTF is not in the web build";
    return false;
}

// The writer reports it, naming the option.
std::vector<unsigned char> AddDracoPrimitive(tinygltf::Model&, tinygltf::Primitive&,
                                             const CDracoCorners&, int,
                                             const std::function<int(std::size_t)>&)
{
    throw std::runtime_error("--draco is not in the web build");
}

void RequireDraco(tinygltf::Model&) {}
