/*
 * Settles how a written model file refers to an image, trying a path below the output folder
 * first, then a copy of the held bytes. Callers pass one `taken` set through a whole save, which
 * keeps the copies' names apart. A failed copy is reported through `failed`, yet the name is still
 * returned.
 */
#include "exporters/ImageBeside.h"

#include "exporters/WriteSink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

// The cast matters where char is signed: bytes of 0x80 and up, as in UTF-8 names, would be
// negative and turn into "_". "a\nb" becomes "a_b".
std::string OnOneLine(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '_';
    return text;
}

std::string ImageNameBeside(CWriteContext& write, const C3dImage& image,
                            const std::string& fallback, std::set<std::string>& taken, bool& failed)
{
    namespace fs = std::filesystem;
    const fs::path outFolder = fs::path(write.m_target.path).parent_path();
    std::error_code error;
    if (!image.path.empty())
    {
        // Where the file is still there, below the written file's folder: named from there.
        const fs::path source = fs::path(write.m_model.m_sourceFolder) / image.path;
        if (fs::is_regular_file(source, error))
        {
            // A target path without a folder has an empty parent, so "." stands in for it.
            const fs::path from = fs::relative(source, outFolder.empty() ? "." : outFolder, error);
            // From "out", "tex/a.png" gives "../tex/a.png", which leaves the folder and so falls
            // through to the copy.
            if (!error && !from.empty() && from.is_relative() && *from.begin() != "..")
                return OnOneLine(from.generic_string());
        }
        if (image.bytes.empty() || !write.m_target.beside || write.m_target.path.empty())
            return OnOneLine(image.path); // not there when the model was read: kept
    }
    if (image.bytes.empty() || !write.m_target.beside || write.m_target.path.empty())
        return {};
    // Its bytes copied beside the written file, under a name of their own that replaces no
    // other file.
    std::string wanted =
        OnOneLine(image.path.empty() ? fallback : fs::path(image.path).filename().string());
    std::replace(wanted.begin(), wanted.end(), '/', '_'); // a name, not a folder
    if (fs::path(wanted).extension().empty())
        wanted += image.mimeType == "image/jpeg" ? ".jpg" : ".png";
    const std::string stem = fs::path(wanted).stem().string();
    const std::string extension = fs::path(wanted).extension().string();
    std::string name = wanted;
    // A second, different "wood.png" becomes "wood_2.png", then "wood_3.png".
    for (int n = 2; taken.count(name) || HoldsOtherBytes((outFolder / name).string(), image.bytes);
         ++n)
        name = stem + "_" + std::to_string(n) + extension;
    taken.insert(name);
    std::FILE* out = write.m_target.beside->OpenBeside((outFolder / name).string());
    if (!out)
    {
        write.ErrorMessage("Couldn't write the texture %s: %s", name.c_str(), std::strerror(errno));
        failed = true;
        return name;
    }
    CWriteSink sink(out);
    sink.Bytes(reinterpret_cast<const char*>(image.bytes.data()), image.bytes.size());
    return name;
}
