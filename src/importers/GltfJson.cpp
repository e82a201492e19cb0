// Built into mw_gltf: it edits through nlohmann's JSON library.

#include "importers/GltfJson.h"

#include <cstdint>
#include <cstring>
#include <exception>

namespace
{
const std::uint32_t kGlbMagic = 0x46546C67;  // "glTF"
const std::uint32_t kJsonChunk = 0x4E4F534A; // "JSON"

// Copied with memcpy because the pointer need not be aligned for a 32-bit read. The bytes are
// taken in the machine's own order, as PutWord writes them.
std::uint32_t Word(const unsigned char* p)
{
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

void PutWord(std::vector<unsigned char>& out, std::uint32_t w)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&w);
    out.insert(out.end(), p, p + 4);
}
} // namespace

// A GLB starts with 12 bytes of header (magic, version, total size), then the first chunk's length
// at 12, its type at 16 and its data at 20. Anything without the magic is taken whole as JSON
// text.
bool GltfJsonSpan(const std::vector<unsigned char>& file, std::size_t& begin, std::size_t& length)
{
    if (file.size() >= 4 && Word(file.data()) == kGlbMagic)
    {
        if (file.size() < 20 || Word(file.data() + 16) != kJsonChunk)
            return false;
        length = Word(file.data() + 12);
        begin = 20;
        // The size was checked to be at least 20 above, so the subtraction cannot wrap.
        return length <= file.size() - 20;
    }
    begin = 0;
    length = file.size();
    return true;
}

bool EditGltfJson(std::vector<unsigned char>& file,
                  const std::function<bool(nlohmann::json&)>& edit, std::string& error)
{
    std::size_t begin, length;
    if (!GltfJsonSpan(file, begin, length))
        return true;
    nlohmann::json doc = nlohmann::json::parse(
        file.begin() + static_cast<std::ptrdiff_t>(begin),
        file.begin() + static_cast<std::ptrdiff_t>(begin + length), nullptr, false);
    // `edit` runs last, and only on a parsed object. When it answers false the file keeps its
    // exact bytes, since nothing is written out again.
    if (doc.is_discarded() || !doc.is_object() || !edit(doc))
        return true;
    std::string text;
    try
    {
        // With `replace`, invalid UTF-8 in a string becomes the replacement character, where the
        // default handler would throw.
        text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    catch (const std::exception& e)
    {
        error = e.what();
        return false;
    }
    // GltfJsonSpan gives 0 only for plain JSON text; a GLB gives 20.
    if (begin == 0)
    {
        file.assign(text.begin(), text.end());
        return true;
    }
    // A GLB again: its header, the new JSON chunk padded with spaces, the chunks after it.
    while (text.size() % 4 != 0)
        text.push_back(' ');
    // Magic and version are carried over from the old file.
    std::vector<unsigned char> glb(file.begin(), file.begin() + 8);
    glb.reserve(20 + text.size() + file.size());
    PutWord(glb, 0); // the total, set below
    // The length includes the padding: a text of 7 bytes is stored as 8.
    PutWord(glb, static_cast<std::uint32_t>(text.size()));
    PutWord(glb, kJsonChunk);
    glb.insert(glb.end(), text.begin(), text.end());
    // Chunks start on multiples of 4. An old JSON chunk of 30 bytes ends at 50, so the next one is
    // taken from 52; one of 32 ends at 52 and nothing is skipped.
    std::size_t rest = begin + length;
    rest += (4 - rest % 4) % 4;
    if (rest < file.size())
        glb.insert(glb.end(), file.begin() + static_cast<std::ptrdiff_t>(rest), file.end());
    const auto total = static_cast<std::uint32_t>(glb.size());
    std::memcpy(glb.data() + 8, &total, 4);
    file = std::move(glb);
    return true;
}
