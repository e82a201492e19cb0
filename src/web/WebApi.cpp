// The C API of the WebAssembly page: the converter's two steps and its option table, and the
// drawing core, on files the page gives by name. Files live in the module's memory file
// system (/in for what was dropped, /out for what a write made), so that every reader and
// writer runs exactly as in the native converter and writes the same bytes.

#include "convert/ConversionModel.h"
#include "convert/ConvertOptions.h"
#include "convert/ConvertRun.h"
#include "formats/Formats.h"
#include "model/Tables.h"
#include "wireframe/ImageSurface.h"

#include <emscripten/emscripten.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace
{
constexpr const char* kPageName = "meshwright";
const std::filesystem::path kInput = "/in";
const std::filesystem::path kOutput = "/out";

using Json = nlohmann::json;

// A model read for drawing, and the name it was read from, which every write reads again
// with the options of that write (as the converter would).
struct CHandle
{
    std::unique_ptr<CConversion> conversion;
    std::string input, format;
    std::vector<std::uint8_t> pixels;
};

std::map<int, CHandle> g_handles;
int g_next = 1;
std::string g_messages = "{}"; // the last step's
std::string g_text;            // the last JSON answer
std::vector<std::uint8_t> g_written;

// The page's options: one argument a line, as on the command line.
std::vector<std::string> SplitLines(const char* text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char* c = text ? text : ""; *c; ++c)
        if (*c == '\n')
        {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        }
        else
            word += *c;
    if (!word.empty())
        words.push_back(word);
    return words;
}

// The converter's options for `args` and the two names; false (with the usage text) when
// refused.
bool Parse(const std::vector<std::string>& args, const std::vector<std::string>& names,
           CConvertOptions& o, std::string& usage)
{
    std::vector<std::string> words{kPageName};
    words.insert(words.end(), args.begin(), args.end());
    if (names.size() == 1)
        words.push_back("--info"); // a read alone, which the command line allows so
    words.push_back("--");
    words.insert(words.end(), names.begin(), names.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    CUsageCapture capture(usage);
    const int status = ParseArguments(static_cast<int>(words.size()), argv.data(), o);
    if (status != 0)
    {
        if (usage.empty())
            usage = "options that end the program (help, version, lists) are not for the page";
        return false;
    }
    if (o.prepare.simplify.Wanted())
    {
        usage = "--simplify is not in the web build";
        return false;
    }
    o.info = false;
    o.quiet = true;
    return true;
}

// What a step says: whether it worked, a usage error, every error in its parts (file, line),
// the notices, and the files it wrote.
void SetMessages(bool ok, const std::string& usage, const CMessageLines& lines,
                 const std::vector<std::string>& files = {})
{
    Json errors = Json::array();
    for (std::size_t i = 0; i < lines.errors.size(); ++i)
    {
        Json e{{"message", lines.errors[i]}, {"file", ""}, {"line", 0}, {"text", lines.errors[i]}};
        if (i < lines.errorParts.size())
        {
            e["file"] = lines.errorParts[i].file;
            e["line"] = lines.errorParts[i].line;
            e["text"] = lines.errorParts[i].text;
        }
        errors.push_back(e);
    }
    Json m{{"ok", ok},
           {"usage", usage},
           {"errors", errors},
           {"notices", lines.infos},
           {"files", files}};
    g_messages = m.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool WriteFile(const std::filesystem::path& path, const std::uint8_t* bytes, int size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), size);
    return static_cast<bool>(out);
}

CHandle* Find(int handle)
{
    auto found = g_handles.find(handle);
    return found == g_handles.end() ? nullptr : &found->second;
}

std::string Stem(const std::string& name)
{
    return std::filesystem::path(name).stem().string();
}
} // namespace

extern "C"
{
    // A file the next read may look for beside its own (an OBJ's .mtl, a glTF's .bin, textures).
    EMSCRIPTEN_KEEPALIVE int mw_put(const std::uint8_t* bytes, int size, const char* name)
    {
        std::error_code error;
        std::filesystem::create_directories(kInput, error);
        std::filesystem::current_path(kInput, error);
        return WriteFile(kInput / std::filesystem::path(name).filename(), bytes, size) ? 1 : 0;
    }

    // Reads the file `name` (its bytes given) with the converter's read options (one argument a
    // line); a handle, or 0 with the reasons in mw_messages().
    EMSCRIPTEN_KEEPALIVE int mw_read(const std::uint8_t* bytes, int size, const char* name,
                                     const char* options)
    {
        CMessageLines lines;
        std::string usage;
        // Read from its own folder, so that messages name the file as it was dropped.
        const std::string path = std::filesystem::path(name).filename().string();
        if (!mw_put(bytes, size, name))
        {
            lines.errors.push_back(std::string(kPageName) + ": " + path + ": not stored");
            SetMessages(false, usage, lines);
            return 0;
        }
        CConvertOptions o;
        CConversionJob job;
        if (!Parse(SplitLines(options), {path}, o, usage))
        {
            SetMessages(false, usage, lines);
            return 0;
        }
        {
            CUsageCapture capture(usage);
            if (PlanConversion(o, job) != 0)
            {
                SetMessages(false, usage, lines);
                return 0;
            }
        }
        auto conversion = std::make_unique<CConversion>(o, job, &lines);
        int status = 1;
        {
            CUsageCapture capture(usage);
            try
            {
                status = conversion->Read();
            }
            catch (const std::bad_alloc&)
            {
                lines.errors.push_back(std::string(kPageName) + ": " + path + ": Out of Memory");
            }
        }
        const bool ok = status == 0 && (!conversion->ReadFailed() || o.partial) &&
                        conversion->Model().PolygonCount() > 0 &&
                        (lines.errors.empty() || o.partial);
        SetMessages(ok, usage, lines);
        if (!ok)
            return 0;
        conversion->Model().CaptureMessages(nullptr);
        const int handle = g_next++;
        CHandle& h = g_handles[handle];
        h.conversion = std::move(conversion);
        h.input = path;
        h.format = job.reader->extension;
        return handle;
    }

    // What the last read, write or draw said, as JSON: ok, usage, errors (message, file, line,
    // text), notices, files written.
    EMSCRIPTEN_KEEPALIVE const char* mw_messages()
    {
        return g_messages.c_str();
    }

    // Converts the model's file to `format` (a --as name) with the converter's options (one
    // argument a line), reading it again as the converter does; the main file's bytes (their
    // count in mw_written_size()), or null. Every file written is in /out, named in mw_messages().
    EMSCRIPTEN_KEEPALIVE const std::uint8_t* mw_write(int handle, const char* format,
                                                      const char* options)
    {
        CMessageLines lines;
        std::string usage;
        g_written.clear();
        const CHandle* h = Find(handle);
        const CWriterRow* writer = FindWriterByName(format ? format : "");
        if (!h || !writer)
        {
            usage = !h ? "no such model"
                       : std::string("no writer for '") + (format ? format : "") + "'";
            SetMessages(false, usage, lines);
            return nullptr;
        }
        std::error_code error;
        std::filesystem::remove_all(kOutput, error);
        std::filesystem::create_directories(kOutput, error);
        const std::string output = (kOutput / (Stem(h->input) + "." + writer->name)).string();
        std::vector<std::string> args = SplitLines(options);
        args.insert(args.begin(), {"--as", writer->name});
        CConvertOptions o;
        CConversionJob job;
        if (!Parse(args, {h->input, output}, o, usage))
        {
            SetMessages(false, usage, lines);
            return nullptr;
        }
        int status = 1;
        {
            CUsageCapture capture(usage);
            if (PlanConversion(o, job) == 0)
                try
                {
                    CConversion conversion(o, job, &lines);
                    status = conversion.Read();
                    if (status == 0)
                        status =
                            conversion.ReadFailed() && !o.partial ? 1 : conversion.Write(o, job);
                }
                catch (const std::bad_alloc&)
                {
                    lines.errors.push_back(std::string(kPageName) + ": " + h->input +
                                           ": Out of Memory");
                }
        }
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(kOutput, error))
            files.push_back(entry.path().filename().string());
        const bool ok = status == 0 && std::filesystem::exists(output);
        if (ok)
        {
            std::ifstream in(output, std::ios::binary);
            g_written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // The main file first, its companions after.
            const std::string main = std::filesystem::path(output).filename().string();
            std::erase(files, main);
            files.insert(files.begin(), main);
        }
        SetMessages(ok, usage, lines, files);
        return ok ? g_written.data() : nullptr;
    }

    EMSCRIPTEN_KEEPALIVE int mw_written_size()
    {
        return static_cast<int>(g_written.size());
    }

    // The model's --info --json figures, with its groups (name, colour, visible, polygons).
    EMSCRIPTEN_KEEPALIVE const char* mw_info(int handle)
    {
        CHandle* h = Find(handle);
        if (!h)
            return "null";
        CConversionModel& doc = h->conversion->Model();
        Json info = Json::parse(ModelInfoJson(doc, h->input, h->format.c_str()), nullptr, false);
        Json groups = Json::array();
        for (int g = 0; g < doc.m_groups.GetSize(); ++g)
        {
            const C3dGroup* group = doc.m_groups.GetAt(g);
            if (!group)
                continue;
            const bool known = group->m_colorIndex >= 0 && group->m_colorIndex < kColorCount;
            const NamedColor& c = ColorTable[known ? group->m_colorIndex : 0];
            groups.push_back(
                {{"index", g},
                 {"name", group->m_name},
                 {"color", known ? c.name : ""},
                 {"rgb",
                  {static_cast<int>(c.red * 255 + 0.5f), static_cast<int>(c.green * 255 + 0.5f),
                   static_cast<int>(c.blue * 255 + 0.5f)}},
                 {"visible", group->m_active != 0},
                 {"polygons", group->m_polygons.GetSize()}});
        }
        info["page"] = {{"groups", groups}, {"zoom", doc.GetZoom()}};
        g_text = info.dump(-1, ' ', false, Json::error_handler_t::replace);
        return g_text.c_str();
    }

    // Shows or hides a group in the drawing.
    EMSCRIPTEN_KEEPALIVE int mw_show_group(int handle, int group, int visible)
    {
        CHandle* h = Find(handle);
        if (!h)
            return 0;
        C3dGroup* g = h->conversion->Model().m_groups.GetAt(group);
        if (!g)
            return 0;
        g->m_active = visible ? 1 : 0;
        return 1;
    }

    // The model drawn as the converter's --as png draws it: width x height RGBA pixels, top row
    // first, turned by yaw and pitch (degrees), at `zoom` (0: the model's own), in a --shade
    // mode ("wireframe", "flat", "smooth", "edges"); null for an unknown handle or mode.
    EMSCRIPTEN_KEEPALIVE const std::uint8_t* mw_draw(int handle, int width, int height, float yaw,
                                                     float pitch, float zoom, const char* mode)
    {
        CHandle* h = Find(handle);
        CPictureOptions options;
        if (!h || width <= 0 || height <= 0 || !ShadeModeFromName(mode ? mode : "", options.shade))
            return nullptr;
        options.width = width;
        options.height = height;
        options.yaw = yaw;
        options.pitch = pitch;
        CConversionModel& doc = h->conversion->Model();
        const float own = doc.GetZoom();
        if (zoom > 0)
            doc.SetZoom(zoom);
        const CImageSurface picture = DrawPicture(doc, options);
        doc.SetZoom(own);
        h->pixels.resize(static_cast<std::size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y)
            std::copy_n(picture.Row(y), static_cast<std::size_t>(width) * 4,
                        h->pixels.data() + static_cast<std::size_t>(y) * width * 4);
        return h->pixels.data();
    }

    EMSCRIPTEN_KEEPALIVE void mw_free(int handle)
    {
        g_handles.erase(handle);
    }

    // The formats and the converter's options, for the page's menus: readers, writers, and each
    // option row's name, argument, choices and help.
    EMSCRIPTEN_KEEPALIVE const char* mw_tables()
    {
        Json options = Json::array();
        for (const COptionRow& row : OptionTable())
            options.push_back({{"name", row.name},
                               {"argument", row.argument ? row.argument : ""},
                               {"choices", row.choices ? row.choices : ""},
                               {"help", OptionHelp(row, " ")}});
        Json readers = Json::array(), writers = Json::array();
        for (const char* name : ReadableFormats())
            readers.push_back(name);
        for (const char* name : WritableFormats())
            writers.push_back(name);
        Json t{{"readers", readers},
               {"writers", writers},
               {"options", options},
               {"version", MESHWRIGHT_VERSION}};
        g_text = t.dump();
        return g_text.c_str();
    }
}

int main()
{
    CLineMessages::SetProgramName(kPageName);
    return 0;
}
