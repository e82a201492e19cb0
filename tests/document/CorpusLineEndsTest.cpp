#include "TestSupport.h"
#include "document/CMeshwrightDoc.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace
{
// A document that keeps its error and information texts instead of writing them out.
class CQuietDoc : public CMeshwrightDoc
{
public:
    void Error(const char* text) override { Keep(text); }
    void Info(const char* text) override { Keep(text); }
    std::string m_messages;

private:
    void Keep(const char* text)
    {
        m_messages += text;
        m_messages += '\n';
    }
};

// Everything a read leaves: messages, groups with their looks and polygons, vertices.
std::string ReadAsText(const std::string& path)
{
    CQuietDoc doc;
    std::ostringstream out;
    out << doc.OnOpenDocument(path.c_str()) << "\n" << doc.m_messages;
    const C3dModel& model = doc.Model();
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = model.m_groups.GetAt(g);
        if (!group)
            continue;
        out << "group " << group->m_name << " " << group->m_colorIndex << " "
            << group->m_textureIndex << " " << group->m_smooth << "\n";
        for (int p = 0; p < group->m_polygons.GetSize(); ++p)
        {
            const C3dPolygon* polygon = group->m_polygons.GetAt(p);
            for (int k = 0; k < polygon->GetCount(); ++k)
                out << polygon->m_index[k] << " ";
            out << "\n";
        }
    }
    out.precision(9);
    for (int i = 0; i < model.m_vertices.GetSize(); ++i)
    {
        const C3dVertex* v = model.m_vertices.GetAt(i);
        out << v->x << " " << v->y << " " << v->z << "\n";
    }
    return out.str();
}

// The bytes with every line end (LF, CR LF, CR) written as `end`.
std::string WithLineEnds(const std::string& bytes, const std::string& end)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        if (bytes[i] == '\r')
        {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            out += end;
        }
        else if (bytes[i] == '\n')
            out += end;
        else
            out += bytes[i];
    }
    return out;
}
} // namespace

// Files of classic Mac OS programs end their lines with CR alone, those of DOS with CR LF:
// every text file of the corpus reads the same with either. Each folder is copied whole, so
// that files naming others (OBJ material libraries) find them with the same line ends.
TEST(CorpusLineEnds, EveryTextFileReadsTheSameWithCrOrCrLf)
{
    MW_SKIP_WITHOUT_CORPUS();
    namespace fs = std::filesystem;
    const fs::path corpus = CorpusPath("");
    CTempDir dir;
    int files = 0;
    for (const auto& folder : fs::directory_iterator(corpus))
    {
        // A PLY header's lines end at LF by the format's own definition, as binary data may
        // follow the last of them.
        if (!folder.is_directory() || folder.path().filename() == "ply")
            continue;
        std::vector<fs::path> texts;
        for (const auto& entry : fs::directory_iterator(folder))
        {
            if (!entry.is_regular_file())
                continue;
            const std::string bytes = ReadFileBytes(entry.path().string());
            if (bytes.find('\0') == std::string::npos) // binary files hold zero bytes
                texts.push_back(entry.path());
        }
        const std::string name = folder.path().filename().string();
        for (const char* variant : {"lf", "cr", "crlf"})
        {
            const std::string end = variant == std::string("lf")   ? "\n"
                                    : variant == std::string("cr") ? "\r"
                                                                   : "\r\n";
            fs::create_directories(dir.Path(name + "-" + variant));
            for (const fs::path& text : texts)
                WriteFileBytes(dir.Path(name + "-" + variant + "/" + text.filename().string()),
                               WithLineEnds(ReadFileBytes(text.string()), end));
        }
        for (const fs::path& text : texts)
        {
            if (!CMeshwrightDoc::FindReader(text.string().c_str()))
                continue; // a material library or a licence text
            SCOPED_TRACE(text.string());
            ++files;
            const std::string original = ReadAsText(text.string());
            for (const char* variant : {"lf", "cr", "crlf"})
            {
                const std::string again =
                    ReadAsText(dir.Path(name + "-" + variant + "/" + text.filename().string()));
                if (again == original)
                    continue;
                std::size_t at = 0; // show the first line that differs
                while (at < again.size() && at < original.size() && again[at] == original[at])
                    ++at;
                at = original.rfind('\n', at) + 1;
                ADD_FAILURE() << variant << " differs from line "
                              << std::count(original.begin(), original.begin() + at, '\n') + 1
                              << " of the read: \"" << original.substr(at, 60) << "\" against \""
                              << again.substr(at, 60) << "\"";
            }
        }
    }
    EXPECT_GT(files, 0);
}
