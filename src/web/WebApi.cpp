// The C API of the WebAssembly page: the converter's two steps and its option table, and the
// drawing core, on files the page gives by name. Files live in the module's memory file
// system (/in for what was dropped, /out for what a write made), so that every reader and
// writer runs exactly as in the native converter and writes the same bytes.

#include "convert/ConversionModel.h"
#include "convert/ConvertOptions.h"
#include "convert/ConvertRun.h"
#include "convert/ConvertSteps.h"
#include "formats/Formats.h"
#include "model/Tables.h"
#include "wireframe/ImageSurface.h"
#include "wireframe/Shading.h"

#include <algorithm>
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

// The worker's progress bar: each new percent of the read or of the groups written, told to
// the worker's Module.onProgress while the step runs (a message posted from there reaches the
// page at once, while the module is still busy).
EM_JS(void, ReportProgress, (const char* what, int percent), {
    if (Module["onProgress"])
        Module["onProgress"](UTF8ToString(what), percent);
});

class CPageProgress : public CProgressSink
{
public:
    void Progress(const char* what, int percent) override { ReportProgress(what, percent); }
};
CPageProgress g_progress;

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
std::string g_messages = "{}";       // the last step's
std::vector<std::uint8_t> g_written; // the last mw_write's main file
std::string g_text;                  // the last JSON answer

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

// The converter's options and files for `args` and the one or two names; false (with the
// usage text) when refused.
bool Plan(const std::vector<std::string>& args, const std::vector<std::string>& names,
          CConvertOptions& o, CConversionJob& job, std::string& usage)
{
    if (!PlanStep(kPageName, "the page", args, names, o, job, usage))
        return false;
    if (o.prepare.simplify.Wanted())
    {
        usage = "--simplify is not in the web build";
        return false;
    }
    return true;
}

// What a step says: whether it worked, a usage error, every error in its parts (file, line),
// the notices, and the files it wrote.
void SetMessages(bool ok, const std::string& usage, const CMessageLines& lines,
                 const std::vector<std::string>& files = {})
{
    Json errors = Json::array();
    for (const CErrorRecord& e : ErrorRecords(lines))
        errors.push_back(
            {{"message", e.message}, {"file", e.file}, {"line", e.line}, {"text", e.text}});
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

// Whether the write's options only set how the model is written, which the model read for
// the page can take as it is.
bool OutputSettingsOnly(const std::vector<std::string>& args)
{
    static const char* const kOutputOnly[] = {
        "--as",        "--scale",      "--no-raw-groups", "--stl-ascii",
        "--ply-ascii", "--gltf-embed", "--keep-position", "--pov-left-handed",
        "--sky",       "--floor",      "--floor-offset"};
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const std::string name = args[i].substr(0, args[i].find('='));
        if (name.rfind("--", 0) != 0)
            continue; // an argument of the option before
        if (std::find(std::begin(kOutputOnly), std::end(kOutputOnly), name) ==
            std::end(kOutputOnly))
            return false;
    }
    return true;
}

std::string Stem(const std::string& name)
{
    return std::filesystem::path(name).stem().string();
}

// The shaded picture with a pixel for step x step of the window's, as the desktop view draws
// it while it turns, on the picture's background, into the handle's pixels.
void DrawCoarsely(CHandle& h, const CPictureOptions& picture, int step)
{
    CConversionModel& doc = h.conversion->Model();
    const CDrawFrame frame = WindowFrame(picture.width, picture.height, doc.GetZoom());
    CShadeOptions options;
    options.mode = CShadeMode::kSmooth; // edges at that size would cover the surface
    options.draw.turn = OrbitTurn(picture.yaw, picture.pitch);
    options.draw.zoomPixels = frame.zoomPixels / step;
    options.sceneTurn = options.draw.turn;
    options.originX = frame.originX / step;
    options.originY = frame.originY / step;
    const int across = (picture.width + step - 1) / step;
    const int down = (picture.height + step - 1) / step;
    CRaster raster(across, down);
    ShadeModel(doc, options, raster);
    h.pixels.resize(static_cast<std::size_t>(across) * down * 4);
    std::uint8_t* out = h.pixels.data();
    const CRgb back = picture.background;
    for (int y = 0; y < down; ++y)
    {
        const std::uint32_t* colors = raster.ColorRow(y);
        const float* depth = raster.DepthRow(y);
        for (int x = 0; x < across; ++x, out += 4)
        {
            const bool covered = depth[x] > 0.0f;
            const std::uint32_t c = colors[x];
            out[0] = static_cast<std::uint8_t>(covered ? c >> 16 : back.red);
            out[1] = static_cast<std::uint8_t>(covered ? c >> 8 : back.green);
            out[2] = static_cast<std::uint8_t>(covered ? c : back.blue);
            out[3] = 255;
        }
    }
}
} // namespace

extern "C"
{
    // A file the next read may look for beside its own (an OBJ's .mtl, a glTF's .bin, textures).
    // Without bytes, one the caller put in /in itself (the worker does, without a copy).
    EMSCRIPTEN_KEEPALIVE int mw_put(const std::uint8_t* bytes, int size, const char* name)
    {
        std::error_code error;
        std::filesystem::create_directories(kInput, error);
        std::filesystem::current_path(kInput, error);
        const std::filesystem::path path = kInput / std::filesystem::path(name).filename();
        if (!bytes)
            return std::filesystem::is_regular_file(path, error) ? 1 : 0;
        return WriteFile(path, bytes, size) ? 1 : 0;
    }

    // Reads the file `name` (its bytes given, or null for one already put) with the converter's
    // read options (one argument a line); a handle, or 0 with the reasons in mw_messages().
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
        if (!Plan(SplitLines(options), {path}, o, job, usage))
        {
            SetMessages(false, usage, lines);
            return 0;
        }
        std::unique_ptr<CConversion> conversion =
            ReadStep(kPageName, o, job, lines, usage, &g_progress);
        SetMessages(conversion != nullptr, usage, lines);
        if (!conversion)
            return 0;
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

    // Converts the model to `format` (a --as name) with the converter's options (one argument
    // a line), reading its file again where they change the model, as the converter does; 1, or
    // 0 with the reasons in mw_messages(). The files written are in /out, named in
    // mw_messages(), the main one first: the caller takes their bytes from there, which for a
    // model of many megabytes is much quicker than a copy through the module's memory.
    EMSCRIPTEN_KEEPALIVE int mw_convert(int handle, const char* format, const char* options)
    {
        CMessageLines lines;
        std::string usage;
        const CHandle* h = Find(handle);
        const CWriterRow* writer = FindWriterByName(format ? format : "");
        if (writer && std::string(writer->name) == "3mf")
        {
            SetMessages(false,
                        "3MF is not in the web build (its zip and XML libraries have none); "
                        "use meshwright-convert",
                        lines);
            return 0;
        }
        if (!h || !writer)
        {
            usage = !h ? "no such model"
                       : std::string("no writer for '") + (format ? format : "") + "'";
            SetMessages(false, usage, lines);
            return 0;
        }
        std::error_code error;
        std::filesystem::remove_all(kOutput, error);
        std::filesystem::create_directories(kOutput, error);
        const std::string output = (kOutput / (Stem(h->input) + "." + writer->name)).string();
        std::vector<std::string> args = SplitLines(options);
        args.insert(args.begin(), {"--as", writer->name});
        CConvertOptions o;
        CConversionJob job;
        if (!Plan(args, {h->input, output}, o, job, usage))
        {
            SetMessages(false, usage, lines);
            return 0;
        }
        int status = 1;
        {
            CUsageCapture capture(usage);
            try
            {
                if (OutputSettingsOnly(args))
                {
                    // The model read for the page, written as often as asked.
                    h->conversion->CaptureMessages(&lines);
                    status = h->conversion->Write(o, job);
                    h->conversion->CaptureMessages(nullptr);
                }
                else
                {
                    // Options that change the model: read again, as the converter would.
                    CConversion conversion(o, job, &lines);
                    conversion.ShowProgress(&g_progress);
                    status = conversion.Read();
                    if (status == 0)
                        status =
                            conversion.ReadFailed() && !o.partial ? 1 : conversion.Write(o, job);
                }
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
            // The main file first, its companions after.
            const std::string main = std::filesystem::path(output).filename().string();
            std::erase(files, main);
            files.insert(files.begin(), main);
        }
        if (!ok && usage.empty() && lines.errors.empty())
            lines.errors.push_back(std::string(kPageName) + ": " + output + ": not written");
        SetMessages(ok, usage, lines, files);
        return ok ? 1 : 0;
    }

    // mw_convert, with the main file's bytes copied into the module's memory: null when nothing
    // was written, mw_written_size() bytes otherwise, valid until the next mw_write. Its
    // companions (a .gltf's .bin, an .obj's .mtl) stay in /out, named in mw_messages().
    EMSCRIPTEN_KEEPALIVE const std::uint8_t* mw_write(int handle, const char* format,
                                                      const char* options)
    {
        g_written.clear();
        g_written.shrink_to_fit();
        if (mw_convert(handle, format, options) != 1)
            return nullptr;
        const CWriterRow* writer = FindWriterByName(format);
        const CHandle* h = Find(handle);
        const std::filesystem::path output = kOutput / (Stem(h->input) + "." + writer->name);
        std::FILE* file = std::fopen(output.c_str(), "rb");
        if (!file)
            return nullptr;
        std::error_code error;
        g_written.resize(static_cast<std::size_t>(std::filesystem::file_size(output, error)));
        const std::size_t got = std::fread(g_written.data(), 1, g_written.size(), file);
        std::fclose(file);
        if (error || got != g_written.size())
        {
            g_written.clear();
            return nullptr;
        }
        // A non-null pointer also for an empty file.
        return g_written.empty() ? reinterpret_cast<const std::uint8_t*>("") : g_written.data();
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
    // mode ("wireframe", "flat", "smooth", "edges"); null for an unknown handle or mode. A
    // `step` above 1 draws a shaded mode coarsely, as the desktop view does while it turns: a
    // pixel for step x step of the picture's (the picture's size divided by step, rounded
    // up), smooth, without edges.
    EMSCRIPTEN_KEEPALIVE const std::uint8_t* mw_draw(int handle, int width, int height, float yaw,
                                                     float pitch, float zoom, const char* mode,
                                                     int step)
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
        if (step > 1 && options.shade != CShadeMode::kWireframe)
            DrawCoarsely(*h, options, step);
        else
        {
            const CImageSurface picture = DrawPicture(doc, options);
            h->pixels.resize(static_cast<std::size_t>(width) * height * 4);
            for (int y = 0; y < height; ++y)
                std::copy_n(picture.Row(y), static_cast<std::size_t>(width) * 4,
                            h->pixels.data() + static_cast<std::size_t>(y) * width * 4);
        }
        doc.SetZoom(own);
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
        for (const CFormatUse& use : FormatUses())
        {
            if (use.read)
                readers.push_back(use.name);
            if (use.write)
                writers.push_back(use.name);
        }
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
