/*
 * Turns a texture name from a model into the bytes of a file on disk, or into a short reason why
 * that failed. The path is tried as given first; directory listings are searched only if nothing
 * exists there. The reason returned can then be passed on as `why` to build the notice.
 */
#include "importers/ImageFile.h"

#include "importers/WholeFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace
{
std::string Lower(std::string text)
{
    // The cast to unsigned char matters: tolower is undefined for negative values, which bytes
    // above 127 can be.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The file in `folder` whose name is `leaf` in another case; empty where there is none.
std::filesystem::path OtherCase(const std::filesystem::path& folder, const std::string& leaf)
{
    std::error_code code;
    const std::string wanted = Lower(leaf);
    // An empty folder means the current directory, since an empty path cannot be listed. A listing
    // error ends the search as "not found" instead of throwing.
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, code), end;
         !code && it != end; it.increment(code))
        if (Lower(it->path().filename().string()) == wanted)
            return it->path();
    return {};
}
} // namespace

std::string ReadImageBeside(const std::string& folder, const std::string& name,
                            std::vector<unsigned char>& bytes)
{
    bytes.clear();
    std::string relative = name;
    // Must come before the split into folders: "maps\Wood.png" has the last part "Wood.png" only
    // once its separators are '/'.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    std::filesystem::path path = std::filesystem::path(folder) / relative;
    std::error_code code;
    // Then the same name in another case, then the file's own name beside the model (a name
    // with the folders of the machine that made it, "C:/maps/wood.png").
    const std::filesystem::path leaf = std::filesystem::path(relative).filename();
    for (const std::filesystem::path& where : {path.parent_path(), std::filesystem::path(folder)})
    {
        // On the second pass this also stops the search when the first has already found a file.
        if (std::filesystem::exists(path, code))
            break;
        const std::filesystem::path other = OtherCase(where, leaf.string());
        if (!other.empty())
            path = other;
    }
    if (std::filesystem::is_directory(path, code))
        return "a folder, not a file";
    if (!std::filesystem::is_regular_file(path, code))
        return "no such file";
    std::FILE* in = std::fopen(path.string().c_str(), "rb");
    if (!in)
        return std::strerror(errno);
    const bool read = ReadWholeStream(in, bytes);
    std::fclose(in);
    if (!read)
    {
        // Drops whatever was read before the error, so a failure leaves no partial image.
        bytes.clear();
        return "read error";
    }
    return bytes.empty() ? "an empty file" : "";
}

std::string MissingTextureNotice(const std::string& name, const std::string& material,
                                 const std::string& why, const std::string& where)
{
    return "texture " + name + " of material " + material +
           (where.empty() ? std::string() : ", named in " + where + ",") + " is not found (" + why +
           "); its name is kept";
}
