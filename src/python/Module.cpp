// The compiled part of the Python module: the converter's two steps, its option and format
// tables, and the model's arrays. The Python side (python/meshwright/__init__.py) turns
// keyword options into the converter's arguments and results into exceptions and warnings.

#include "convert/ConversionModel.h"
#include "convert/ConvertOptions.h"
#include "convert/ConvertRun.h"
#include "convert/ConvertSteps.h"
#include "exporters/ExportWalk.h"
#include "formats/Formats.h"
#include "model/Tables.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <string>
#include <tuple>
#include <vector>

namespace py = pybind11;

namespace
{
// The messages' prefix: the module's, not the command's.
constexpr const char* kModuleName = "meshwright";

// The errno whose text the system gave as a reason, 0 when none matches.
// The errno whose text the system gave as the reason, or that ends the message's text
// (": No such file or directory"); 0 when none matches.
int ErrnoOf(const std::string& reason, const std::string& text)
{
    // The first match wins, so where the system gives two numbers the same text, the lower one is
    // returned.
    for (int e = 1; e < 134; ++e)
    {
        const std::string said = std::strerror(e);
        // A given reason must equal the system's text whole; only an empty reason falls back to
        // the end of the message. The size test has to come first, because the unsigned
        // subtraction would wrap on a short message. With "a.stl: No such file or directory", 32
        // characters, and a system text of 25, the comparison starts at 32 - 25 - 2 = 5, the
        // colon.
        if (reason.empty()
                ? text.size() > said.size() + 2 && text.compare(text.size() - said.size() - 2,
                                                                std::string::npos, ": " + said) == 0
                : reason == said)
            return e;
    }
    return 0;
}

// What one step answers the Python side: whether it worked, the usage error if the options
// were refused, every error in its parts, the notices.
struct CStepResult
{
    // Starts as success; a refused plan or a failed step sets it to false.
    bool ok = true;
    std::string usage;
    CMessageLines lines;
    // Turns to "write" when writing begins, so that an error is put down to the step it came from.
    std::string stage = "read";
};

// Builds Python objects, so the caller must hold the interpreter lock; the steps below call it
// only after their unlocked scope has ended.
py::dict ToDict(const CStepResult& r)
{
    py::list errors;
    for (const CErrorRecord& record : ErrorRecords(r.lines))
    {
        py::dict e;
        e["message"] = record.message;
        e["file"] = record.file;
        e["line"] = record.line;
        e["text"] = record.text;
        e["reason"] = record.reason;
        e["errno"] = ErrnoOf(record.reason, record.text);
        errors.append(e);
    }
    py::dict d;
    d["ok"] = r.ok;
    d["usage"] = r.usage;
    d["errors"] = errors;
    d["notices"] = r.lines.infos;
    d["stage"] = r.stage;
    return d;
}

// The converter's options and files for `args` and the one or two names; false (with the
// usage text) when refused. Options that only a command line has are refused here too.
bool Plan(const std::vector<std::string>& args, const std::vector<std::string>& names,
          CConvertOptions& o, CConversionJob& job, std::string& usage)
{
    // rfind with position 0 can match only at the start, so "--to=x" is refused while a longer
    // option that merely begins with "--to" goes through.
    for (const std::string& a : args)
        if (a == "--info" || a == "--json" || a == "--to" || a.rfind("--to=", 0) == 0)
        {
            usage = "--info and --to are the command's; use Model.info() and meshwright.dask";
            return false;
        }
    // Fills `o` and `job` for the step that follows; callers go on with them only when this
    // returns true.
    return PlanStep(kModuleName, "the module", args, names, o, job, usage);
}

// A model between reading and writing: the conversion that read it and the options it was
// read with, which every write starts from.
class CModel
{
public:
    // Takes over the conversion, and with it the model. The arguments and the input name are kept
    // because each write plans its options afresh from them.
    CModel(std::unique_ptr<CConversion> conversion, std::vector<std::string> args,
           std::string input)
        : m_conversion(std::move(conversion)), m_args(std::move(args)), m_input(std::move(input))
    {
    }

    // The reference is good only as long as this object lives, since the conversion owns the
    // model.
    CConversionModel& Doc() { return m_conversion->Model(); }

    // Writes the model already in memory to `path`. A refusal or a failure comes back in the dict,
    // with the stage set to "write" from the start.
    py::dict Write(const std::string& path, const std::vector<std::string>& args)
    {
        CStepResult r;
        r.stage = "write";
        // The read's options come first and the write's own after them, in one list that is
        // planned as a whole; m_args itself stays as it was for the next write.
        std::vector<std::string> all = m_args;
        all.insert(all.end(), args.begin(), args.end());
        CConvertOptions o;
        CConversionJob job;
        if (!Plan(all, {m_input, path}, o, job, r.usage))
        {
            r.ok = false;
            return ToDict(r);
        }
        {
            // The order of these two matters. Locals are destroyed in reverse, so m_busy is let go
            // before the interpreter lock is taken back. Positions() waits for m_busy while it
            // holds the interpreter lock; if this scope took that lock back while still holding
            // m_busy, each thread could wait for the other.
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> one(m_busy);
            CUsageCapture capture(r.usage);
            // The messages go to this call's own `r`, so the pointer is taken away again below,
            // before `r` goes out of scope.
            m_conversion->CaptureMessages(&r.lines);
            r.ok = m_conversion->Write(o, job) == 0;
            m_conversion->CaptureMessages(nullptr);
        }
        return ToDict(r);
    }

    // The vertices in output units, made once.
    py::array_t<float> Positions()
    {
        std::lock_guard<std::mutex> one(m_busy);
        if (!m_positions)
        {
            CConversionModel& doc = Doc();
            const int n = doc.VertexCount();
            py::array_t<float> a({n, 3});
            // Row i holds vertex i, so vertex 2 fills out[6] to out[8]. The product is formed in
            // double and narrowed to float last.
            float* out = a.mutable_data();
            const double s = doc.m_outputScale;
            for (int i = 0; i < n; ++i)
            {
                const C3dVertex* v = doc.m_vertices.GetAt(i);
                out[3 * i] = static_cast<float>(v->x * s);
                out[3 * i + 1] = static_cast<float>(v->y * s);
                out[3 * i + 2] = static_cast<float>(v->z * s);
            }
            // Every caller gets the same array, so a change made through one result would show in
            // all the others.
            ReadOnly(a);
            m_positions = a;
        }
        return *m_positions;
    }

    // The fan triangles of the groups a writer writes, in group order; and each group's rows.
    py::array_t<std::uint32_t> Triangles()
    {
        std::lock_guard<std::mutex> one(m_busy);
        MakeTriangles();
        return *m_triangles;
    }

    // Uses the same pass as Triangles(), so the row spans given here fit the array returned there,
    // whichever is asked for first.
    py::list Groups()
    {
        std::lock_guard<std::mutex> one(m_busy);
        MakeTriangles();
        CConversionModel& doc = Doc();
        py::list groups;
        for (int g = 0; g < doc.m_groups.GetSize(); ++g)
        {
            const C3dGroup* group = doc.m_groups.GetAt(g);
            // An empty slot is left out of the list but still has its entry in m_rows, which is
            // why the rows are looked up by g and not by the position in the list.
            if (!group)
                continue;
            py::dict d;
            // Bytes that are not valid UTF-8 become replacement characters instead of raising an
            // exception.
            d["name"] = py::bytes(group->m_name).attr("decode")("utf-8", "replace");
            // An index outside the table gives an empty string, here and for the texture.
            d["color"] = group->m_colorIndex >= 0 && group->m_colorIndex < kColorCount
                             ? ColorTable[group->m_colorIndex].name
                             : "";
            d["texture"] = group->m_textureIndex >= 0 && group->m_textureIndex < kTextureCount
                               ? TextureTable[group->m_textureIndex]
                               : "";
            d["smooth"] = group->m_smooth != 0;
            d["active"] = group->m_active != 0;
            d["polygons"] = group->m_polygons.GetSize();
            // First row and one past the last, so the two are equal for a group that gave no
            // triangles.
            d["triangles"] = py::make_tuple(m_rows[g].first, m_rows[g].second);
            groups.append(d);
        }
        return groups;
    }

    std::string InfoJson()
    {
        std::lock_guard<std::mutex> one(m_busy);
        // Falls back to the stored format name itself when no reader goes by it.
        const CReaderRow* reader = FindReaderByName(m_format.c_str());
        return ModelInfoJson(Doc(), m_input, reader ? reader->extension : m_format.c_str());
    }

    int VertexCount() { return Doc().VertexCount(); }
    long PolygonCount() { return Doc().PolygonCount(); }
    // Called by Read and FromArrays straight after construction, before Python gets the model;
    // InfoJson relies on it.
    void SetFormat(std::string format) { m_format = std::move(format); }

private:
    template <typename T> static void ReadOnly(py::array_t<T>& a)
    {
        a.attr("setflags")(py::arg("write") = false);
    }

    // The caller must already hold m_busy. It cannot be locked here, because a std::mutex must not
    // be locked twice by one thread.
    void MakeTriangles()
    {
        // m_triangles is set last, so when it has a value m_rows is filled too.
        if (m_triangles)
            return;
        CConversionModel& doc = Doc();
        std::vector<std::uint32_t> corners;
        m_rows.assign(static_cast<std::size_t>(doc.m_groups.GetSize()), {0, 0});
        for (int g = 0; g < doc.m_groups.GetSize(); ++g)
        {
            const C3dGroup* group = doc.m_groups.GetAt(g);
            const long start = static_cast<long>(corners.size() / 3);
            if (IsExported(group))
                for (const C3dFan& t : FanTriangles(*group))
                {
                    // The model counts vertices from 1 and the arrays from 0: corner 1 becomes row
                    // 0 of Positions().
                    corners.push_back(static_cast<std::uint32_t>(t.ia - 1));
                    corners.push_back(static_cast<std::uint32_t>(t.ib - 1));
                    corners.push_back(static_cast<std::uint32_t>(t.ic - 1));
                }
            // Each span starts where the one before ended. Groups with 2, 0 and 3 triangles get
            // (0, 2), (2, 2) and (2, 5).
            m_rows[static_cast<std::size_t>(g)] = {start, static_cast<long>(corners.size() / 3)};
        }
        const py::ssize_t m = static_cast<py::ssize_t>(corners.size() / 3);
        py::array_t<std::uint32_t> a({m, py::ssize_t{3}});
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes. The result is then an array of shape (0, 3).
        if (!corners.empty())
            std::memcpy(a.mutable_data(), corners.data(), corners.size() * sizeof corners[0]);
        ReadOnly(a);
        m_triangles = a;
    }

    std::unique_ptr<CConversion> m_conversion;
    std::vector<std::string> m_args;
    std::string m_input, m_format;
    std::mutex m_busy; // one write or array at a time on one model
    // Both arrays are made on the first request and kept; nothing in this class clears them.
    std::optional<py::array_t<float>> m_positions;
    std::optional<py::array_t<std::uint32_t>> m_triangles;
    // One entry per group slot, empty slots included; filled by MakeTriangles.
    std::vector<std::pair<long, long>> m_rows;
};

// The dict has a "model" entry only when the read worked, so the caller must look at "ok" first.
py::dict Read(const std::string& path, const std::vector<std::string>& args)
{
    CStepResult r;
    CConvertOptions o;
    CConversionJob job;
    if (!Plan(args, {path}, o, job, r.usage))
    {
        r.ok = false;
        return ToDict(r);
    }
    std::unique_ptr<CConversion> conversion;
    {
        // Other Python threads can run during the read. Nothing inside this scope may touch a
        // Python object; the dict is built after it.
        py::gil_scoped_release unlocked;
        conversion = ReadStep(kModuleName, o, job, r.lines, r.usage);
    }
    // A null conversion is how the step reports failure.
    r.ok = conversion != nullptr;
    py::dict d = ToDict(r);
    if (r.ok)
    {
        // The model gets the arguments as the caller gave them, so that a later write plans with
        // the same reading options.
        auto model = std::make_shared<CModel>(std::move(conversion), args, path);
        model->SetFormat(job.reader->extension);
        d["model"] = model;
    }
    return d;
}

// Reads and writes in one call without making a model for Python; the conversion lives only inside
// the unlocked scope.
py::dict Convert(const std::string& src, const std::string& dst,
                 const std::vector<std::string>& args)
{
    CStepResult r;
    CConvertOptions o;
    CConversionJob job;
    if (!Plan(args, {src, dst}, o, job, r.usage))
    {
        r.ok = false;
        return ToDict(r);
    }
    int status;
    {
        py::gil_scoped_release unlocked;
        CUsageCapture capture(r.usage);
        CConversion conversion(o, job, &r.lines);
        status = conversion.Read();
        if (status == 0)
        {
            // Read() can return 0 although ReadFailed() is true. What was read is then written
            // only with the partial option; otherwise the status becomes 1 and no write is tried.
            if (conversion.ReadFailed() && !o.partial)
                status = 1;
            else
            {
                r.stage = "write";
                status = conversion.Write(o, job);
            }
        }
    }
    // Status 2 with no usage text: the last error is moved into `usage`, so that it is told once
    // and not in both places. Errors A and B become usage B with A left in the list.
    if (status == 2 && r.usage.empty() && !r.lines.errors.empty())
    {
        r.usage = r.lines.errors.back();
        r.lines.errors.pop_back();
    }
    r.ok = status == 0;
    return ToDict(r);
}

// A model of the caller's arrays: one group per span of triangles, positions as they are.
py::dict FromArrays(py::array_t<float, py::array::c_style | py::array::forcecast> positions,
                    py::array_t<std::uint32_t, py::array::c_style | py::array::forcecast> triangles,
                    const std::vector<std::tuple<std::string, long, long, std::string>>& groups)
{
    // No file is read here. The conversion gets a job with a placeholder name and the RAW reader,
    // and its model is then filled by hand.
    CStepResult r;
    CConvertOptions o;
    o.quiet = true;
    CConversionJob job;
    job.input = "<arrays>";
    job.reader = FindReaderByName("raw");
    auto conversion = std::make_unique<CConversion>(o, job, &r.lines);
    CConversionModel& doc = conversion->Model();
    doc.CaptureMessages(&r.lines);
    // unchecked<2> raises an exception unless the array has two dimensions, but later element
    // access has no bounds check. Three columns, and group spans that lie within the triangle
    // rows, are the caller's duty.
    const auto p = positions.unchecked<2>();
    const auto t = triangles.unchecked<2>();
    for (py::ssize_t i = 0; i < p.shape(0); ++i)
        doc.AddNewVertex(C3dPoint(p(i, 0), p(i, 1), p(i, 2)));
    const short shiny = FindTextureIndex("Shiny");
    for (const auto& [name, start, stop, color] : groups)
    {
        // An empty colour name means Red; a name that is not found gives a negative index and ends
        // the call with a usage text and no model.
        short index = color.empty() ? FindColorIndex("Red") : FindColorIndex(color.c_str());
        if (index < 0)
        {
            r.ok = false;
            r.usage = "from_arrays: no colour '" + color + "' (see --list-colors)";
            return ToDict(r);
        }
        // AddPolygon is not told a group, so the group has to be set before its triangles are
        // added.
        doc.SetGroup(name.c_str(), index, shiny);
        // `stop` is one past the last row. Adding 1 undoes the shift made in MakeTriangles: row
        // (0, 1, 2) becomes corners 1, 2 and 3.
        for (long k = start; k < stop; ++k)
            doc.AddPolygon(C3dPolygon(&doc, static_cast<int>(t(k, 0)) + 1,
                                      static_cast<int>(t(k, 1)) + 1,
                                      static_cast<int>(t(k, 2)) + 1));
    }
    doc.FinishRead();
    // A model without a single polygon counts as a failure even when no error was recorded.
    r.ok = conversion->Built() == 0 && doc.PolygonCount() > 0 && r.lines.errors.empty();
    py::dict d = ToDict(r);
    if (r.ok)
    {
        // The conversion lives on inside the model while r.lines ends with this call, so the
        // conversion must stop pointing to it. The dict above already has the messages.
        conversion->CaptureMessages(nullptr);
        // Written as a model read from RAW would be; nothing is read again.
        auto model = std::make_shared<CModel>(
            std::move(conversion), std::vector<std::string>{"--from", "raw"}, "<arrays>");
        model->SetFormat("raw");
        d["model"] = model;
    }
    return d;
}

py::list Options()
{
    py::list rows;
    for (const COptionRow& row : OptionTable())
    {
        // Skips the two leading dashes and then swaps the rest for underscores, as a Python
        // keyword cannot hold a dash: "--list-colors" gives "list_colors".
        std::string keyword = row.name + 2;
        for (char& c : keyword)
            if (c == '-')
                c = '_';
        py::dict d;
        d["name"] = row.name;
        d["keyword"] = keyword;
        // A null argument, choices or section becomes None, which Python can tell from an empty
        // string.
        d["argument"] = row.argument ? py::cast(row.argument) : py::none();
        d["optional"] = row.optional;
        d["choices"] = row.choices ? py::cast(row.choices) : py::none();
        d["help"] = OptionHelp(row, " ");
        d["section"] = row.section ? py::cast(row.section) : py::none();
        rows.append(d);
    }
    return rows;
}

py::list Formats()
{
    py::list rows;
    for (const CFormatUse& use : FormatUses())
    {
        py::dict d;
        d["name"] = use.name;
        // A list with one entry, the format's own name.
        d["extensions"] = std::vector<std::string>{use.name};
        d["read"] = use.read;
        d["write"] = use.write;
        rows.append(d);
    }
    return rows;
}

// Takes the strings by value because argv points into their buffers, which must be writable and
// last until ConvertMain returns.
int Main(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // The closing null follows the C rule for argv and is not counted in the argument count passed
    // below.
    argv.push_back(nullptr);
    py::gil_scoped_release unlocked;
    const int status = ConvertMain(static_cast<int>(args.size()), argv.data());
    CLineMessages::SetProgramName(kModuleName); // the command named itself
    return status;
}
} // namespace

// The name must equal that of the built extension file, or Python cannot import it.
PYBIND11_MODULE(_meshwright, m)
{
    m.doc() = "The compiled part of the meshwright module; use meshwright itself.";
    CLineMessages::SetProgramName(kModuleName);
    // The shared_ptr holder matches the make_shared in Read and FromArrays. No constructor is
    // bound, so Python gets a model only through those two.
    py::class_<CModel, std::shared_ptr<CModel>>(m, "_Model")
        .def("write", &CModel::Write)
        .def("positions", &CModel::Positions)
        .def("triangles", &CModel::Triangles)
        .def("groups", &CModel::Groups)
        .def("info_json", &CModel::InfoJson)
        .def("vertex_count", &CModel::VertexCount)
        .def("polygon_count", &CModel::PolygonCount);
    m.def("read", &Read);
    m.def("convert", &Convert);
    m.def("from_arrays", &FromArrays);
    m.def("options", &Options);
    m.def("formats", &Formats);
    m.def("main", &Main);
    m.def("version", [] { return std::string(MESHWRIGHT_VERSION); });
}
