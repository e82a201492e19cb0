// Built into mw_gltf beside the reader.

#include "importers/GltfImages.h"

#include "importers/GltfJson.h"
#include "importers/ImageFile.h"
#include "model/Attributes.h"

#include <string_view>

namespace
{
// What tinygltf is given in place of each image: one byte, which it hands to the image loader.
constexpr const char* kPlaceholder = "data:application/octet-stream;base64,AA==";

// Gives an empty string both where the key is absent and where its value is not text, so a
// malformed entry is treated like one that leaves the field out. The iterator is tested before it
// is used, and nothing is added to the object.
std::string TextOf(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A URI's path with its %XX escapes undone.
std::string PercentDecoded(std::string_view uri)
{
    std::string out;
    for (std::size_t i = 0; i < uri.size(); ++i)
    {
        // An escape needs two characters after the percent sign. "a%20b" gives 2 * 16 + 0 = 32, a
        // space; a percent sign at the end, or one without two hex digits behind it, falls through
        // and is copied as it stands.
        if (uri[i] == '%' && i + 2 < uri.size())
        {
            const int high = HexDigit(uri[i + 1]), low = HexDigit(uri[i + 2]);
            if (high >= 0 && low >= 0)
            {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += uri[i];
    }
    return out;
}

// The bytes of base64 text; false at a character that is not base64.
bool Base64Decoded(std::string_view text, std::vector<unsigned char>& out)
{
    // The low `count` bits of `bits` are those not yet written out; older bits above them may
    // remain, and the cast to a byte drops them.
    unsigned bits = 0;
    int count = 0;
    for (char c : text)
    {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+' || c == '-')
            v = 62;
        else if (c == '/' || c == '_')
            v = 63;
        else if (c == '=')
            break;
        else
            return false;
        // For "TWFu", T and W are 19 and 22: bits becomes 19 * 64 + 22 = 1238 with count 12, and
        // 1238 >> 4 gives 77, the letter M. Four bits then wait for the next character. Bits left
        // over at the end, fewer than eight, are dropped.
        bits = bits << 6 | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8)
        {
            count -= 8;
            out.push_back(static_cast<unsigned char>(bits >> count));
        }
    }
    return true;
}

// A data URI's bytes and type: "data:[type][;parameters];base64,DATA".
std::string FromDataUri(const std::string& uri, CGltfImage& image)
{
    // The caller has matched "data:" at the start, so a comma found here is at position 5 or later
    // and the subtraction below cannot wrap.
    const std::size_t comma = uri.find(',');
    if (comma == std::string::npos)
        return "its data URI has no data";
    const std::string_view head(uri.data() + 5, comma - 5);
    if (head.size() < 7 || head.substr(head.size() - 7) != ";base64")
        return "its data URI is not base64";
    // For "data:image/png;base64,..." the head is "image/png;base64" and the type "image/png". A
    // semicolon is certain to be there, because the head ends in ";base64".
    const std::string_view type = head.substr(0, head.find(';'));
    if (!Base64Decoded(std::string_view(uri).substr(comma + 1), image.bytes))
        return "its data URI is not base64";
    // An image type in the URI replaces the entry's own mimeType. With any other type, or none,
    // the entry's stays, and only where that is empty too is the type asked of the bytes.
    if (type.rfind("image/", 0) == 0)
        image.mimeType = type;
    else if (image.mimeType.empty())
        image.mimeType = ImageMimeType(image.bytes);
    return image.bytes.empty() ? "its data URI holds no bytes" : "";
}

// Copies the image out of the loaded model, so a compressed file must have been through
// DecodeCompressed before this runs. An index that is negative, including the -2 that
// SetImagesAside stores, is refused by the first check.
std::string FromBufferView(const tinygltf::Model& gltf, int index, CGltfImage& image)
{
    if (index < 0 || static_cast<std::size_t>(index) >= gltf.bufferViews.size())
        return "buffer view " + std::to_string(index) + " does not exist";
    const tinygltf::BufferView& view = gltf.bufferViews[static_cast<std::size_t>(index)];
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= gltf.buffers.size())
        return "buffer view " + std::to_string(index) + " names no buffer";
    const std::vector<unsigned char>& data =
        gltf.buffers[static_cast<std::size_t>(view.buffer)].data;
    // The offset is compared first so that the subtraction cannot wrap, which adding offset and
    // length could. In a buffer of 16 bytes, offset 10 leaves room for at most 6.
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset ||
        view.byteLength == 0)
        return "buffer view " + std::to_string(index) + " lies past the end of its buffer";
    const auto* begin = data.data() + view.byteOffset;
    image.bytes.assign(begin, begin + view.byteLength);
    if (image.mimeType.empty())
        image.mimeType = ImageMimeType(image.bytes);
    return {};
}
} // namespace

bool SetImagesAside(std::vector<unsigned char>& file, std::vector<CGltfImageSource>& images,
                    std::string& error)
{
    std::size_t begin, length;
    // A plain text search spares a file without images the parse. A match elsewhere in the JSON
    // does no harm: the edit then finds no such array and answers false, which leaves the file
    // unchanged.
    if (!GltfJsonSpan(file, begin, length) ||
        std::string_view(reinterpret_cast<const char*>(file.data() + begin), length)
                .find("\"images\"") == std::string_view::npos)
        return true;
    return EditGltfJson(
        file,
        [&](nlohmann::json& doc)
        {
            const auto list = doc.find("images");
            if (list == doc.end() || !list->is_array())
                return false;
            for (nlohmann::json& entry : *list)
            {
                // An entry that is not an object still gets a source, with its fields empty,
                // because textures refer to images by position and `images` must line up with the
                // JSON array.
                CGltfImageSource source;
                if (entry.is_object())
                {
                    source.name = TextOf(entry, "name");
                    source.uri = TextOf(entry, "uri");
                    source.mimeType = TextOf(entry, "mimeType");
                    const auto view = entry.find("bufferView");
                    if (view != entry.end() && view->is_number_integer())
                        source.bufferView = view->get<int>();
                    else if (view != entry.end())
                        source.bufferView = -2; // there, but not an index
                }
                // The source is stored before the entry is overwritten; after the move, its name
                // has to be read from images.back().
                images.push_back(std::move(source));
                nlohmann::json placeholder = {{"uri", kPlaceholder}};
                if (!images.back().name.empty())
                    placeholder["name"] = images.back().name;
                entry = std::move(placeholder);
            }
            return true;
        },
        error);
}

std::string TakeImage(const tinygltf::Model& gltf, const CGltfImageSource& source,
                      const std::string& folder, CGltfImage& image)
{
    image = {};
    image.mimeType = source.mimeType;
    // -1 means that the entry has no bufferView. Any other value goes to the buffer view path,
    // even where a uri is given as well, so a malformed index is reported and not passed over.
    if (source.bufferView != -1)
        return FromBufferView(gltf, source.bufferView, image);
    if (source.uri.empty())
        return "it names no file and no buffer view";
    if (source.uri.rfind("data:", 0) == 0)
        return FromDataUri(source.uri, image);
    // A file beside the model: kept by its name, read by whoever writes it.
    if (const std::size_t colon = source.uri.find(':');
        colon != std::string::npos && source.uri.find('/') > colon)
        return "it is not a file beside the model";
    image.file = PercentDecoded(source.uri);
    const std::string why = ReadImageBeside(folder, image.file, image.bytes);
    if (why.empty() && image.mimeType.empty())
        image.mimeType = ImageMimeType(image.bytes);
    return why;
}
