#include "convert/ConvertRun.h"

#include "convert/ConversionModel.h"
#include "convert/PngPicture.h"
#include "convert/PovrayRun.h"
#include "document/ModelFile.h"
#include "document/PovrayRender.h"
#include "model/MeshTopology.h"
#include "wireframe/ImageSurface.h"

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// A name matches itself, or as a shell pattern.
bool Selects(const std::string& pattern, const std::string& name)
{
    return pattern == name || fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

// The group changes in the order given; what makes a selection impossible, or empty.
std::string ApplyGroupChanges(const CConvertOptions& o, CConversionModel& doc)
{
    bool ignored = false;
    for (const CGroupSelection& selection : o.groups)
    {
        std::vector<C3dGroup*> chosen;
        for (int g = 0; g < doc.m_groups.GetSize(); ++g)
            if (C3dGroup* group = doc.m_groups.GetAt(g);
                group && Selects(selection.pattern, group->m_name))
                chosen.push_back(group);
        if (chosen.empty())
            return "--group '" + selection.pattern + "' selects no group";
        for (const CGroupChange& change : selection.changes)
        {
            if (change.kind == CGroupChange::kRename && chosen.size() > 1)
                return "--group '" + selection.pattern + "' selects " +
                       std::to_string(chosen.size()) + " groups; --rename renames one";
            for (C3dGroup* group : chosen)
                switch (change.kind)
                {
                case CGroupChange::kColor:
                    doc.SetGroupColor(*group, change.index); // the true colour too
                    // The colour asked for is the group's, not a tint over its corners'.
                    group->DropCornerData(CCornerData::color);
                    break;
                case CGroupChange::kTexture:
                    group->m_textureIndex = change.index;
                    break;
                case CGroupChange::kSmooth:
                case CGroupChange::kNoSmooth:
                    group->m_smooth = change.kind == CGroupChange::kSmooth;
                    break;
                case CGroupChange::kIgnore:
                    group->m_active = 0;
                    ignored = true;
                    break;
                case CGroupChange::kRename:
                    group->m_name = RenamedGroupName(change.name);
                    break;
                }
        }
    }
    if (ignored)
    {
        // As the group dialog does when it closes: fit what is left.
        doc.Center(false);
        doc.Unitize(true, false);
    }
    return "";
}

void ApplyModelChanges(const CConvertOptions& o, CConversionModel& doc)
{
    if (o.upZ)
        doc.RotateX(-90, false);
    if (o.haveRotate)
    {
        if (o.rotate[0] != 0)
            doc.RotateX(o.rotate[0], false);
        if (o.rotate[1] != 0)
            doc.RotateY(o.rotate[1], false);
        if (o.rotate[2] != 0)
            doc.RotateZ(o.rotate[2], false);
    }
    for (char axis : o.mirrors)
    {
        if (axis == 'x')
            doc.MirrorX(true);
        else if (axis == 'y')
            doc.MirrorY(true);
        else
            doc.MirrorZ(true);
    }
    if (o.smoothAll)
        for (int g = 0; g < doc.m_groups.GetSize(); ++g)
            if (C3dGroup* group = doc.m_groups.GetAt(g))
                group->m_smooth = 1;
}

void ApplyOutputSettings(const CConvertOptions& o, CConversionModel& doc)
{
    if (o.haveScale)
        doc.m_outputScale = o.scale;
    WriteOptions& w = doc.m_writeOptions;
    if (o.noRawGroups)
        w.rawGroups = 0;
    w.stlAscii = o.stlAscii;
    w.plyAscii = o.plyAscii;
    w.gltfEmbed = o.gltfEmbed;
    w.dracoLevel = static_cast<short>(o.draco);
    w.povLeftHanded = o.povLeftHanded;
    w.keepPosition = o.keepPosition;
    w.attributes = static_cast<short>(o.attributes);
    if (o.sky >= 0)
        w.skyType = static_cast<short>(o.sky);
    if (o.floor >= 0)
    {
        w.floorType = static_cast<short>(o.floor);
        float offset = o.floorOffset;
        if (!o.haveFloorOffset)
        {
            doc.ComputeRange(); // the lowest point, in output units
            offset = doc.m_minY * doc.m_outputScale;
        }
        w.floorOffset = offset / doc.m_outputScale;
    }
    else if (o.haveFloorOffset)
        w.floorOffset = o.floorOffset / doc.m_outputScale;
}

std::string ReadAll(std::FILE* in)
{
    std::string bytes;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.append(buffer, n);
    return bytes;
}

// Standard input's bytes as a temporary file for the reader, removed after; the document and
// its messages still name "-".
bool ReadThroughCopy(CConversionModel& doc, const CReaderRow& reader, const std::string& bytes,
                     ReadResult& result)
{
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/meshwright-XXXXXX";
    const int fd = mkstemp(name.data());
    bool written = false;
    if (fd >= 0)
    {
        if (std::FILE* copy = fdopen(fd, "wb"))
        {
            written = std::fwrite(bytes.data(), 1, bytes.size(), copy) == bytes.size();
            written = std::fclose(copy) == 0 && written;
        }
        else
            close(fd);
    }
    if (!written)
    {
        if (fd >= 0)
            std::remove(name.c_str());
        doc.ErrorMessage("Couldn't keep standard input in a temporary file");
        return false;
    }
    result = doc.ReadStream(reader, nullptr, name.c_str(), "-");
    std::remove(name.c_str());
    return true;
}

int ActiveGroups(CConversionModel& doc)
{
    int n = 0;
    for (int g = 0; g < doc.m_groups.GetSize(); ++g)
        if (const C3dGroup* group = doc.m_groups.GetAt(g); group && group->m_active)
            ++n;
    return n;
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

std::string LastThreeLower(const std::string& path)
{
    std::string tail = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail;
}

// The reader of the two-name form's INPUT, its writer and the checks; 0 or the usage error.
int PlanSingle(const CConvertOptions& o, CConversionJob& job)
{
    job.input = o.input;
    job.output = o.output;
    const bool fromStdin = o.input == "-";
    if (fromStdin && o.from.empty())
        return UsageError("-: give the format of standard input with --from");
    job.reader = o.from.empty() ? FindReader(o.input.c_str()) : FindReaderByName(o.from.c_str());
    if (!job.reader)
        return UsageError("%s: Unsupported file type of %s", o.input.c_str(),
                          LastThreeLower(o.input).c_str());
    job.picture =
        o.thumbnail > 0 || o.as == "png" || (o.as.empty() && LastThreeLower(o.output) == "png");
    if (job.picture && o.output.empty())
        return UsageError("give INPUT and OUTPUT.png");
    if (o.thumbnail > 0 && o.povray)
        return UsageError("--renderer povray goes with --as png; a thumbnail is drawn");
    if (o.povray && (o.haveShade || o.haveBackground))
        return UsageError("--shade and --background go with the drawn picture, not --renderer "
                          "povray");
    if (o.output.empty())
        return 0;
    if (o.draco >= 0 && job.picture)
        return UsageError("--draco goes with glTF or GLB output, not png");
    if (job.picture)
    {
        if (!fromStdin && o.output != "-" && SameFile(o.input, o.output))
            return UsageError("%s: OUTPUT is INPUT; the input file is never overwritten",
                              o.output.c_str());
        return 0;
    }
    if (o.output == "-")
    {
        if (o.as.empty())
            return UsageError("-: give the format of standard output with --as");
        if (o.info)
            return UsageError("--info prints to standard output; write OUTPUT to a file");
    }
    // By extension as the document saves, else by the last three characters, which also name
    // the writers only their own commands reach (obj, asc).
    if (!o.as.empty())
        job.writer = FindWriterByName(o.as.c_str());
    else if (!(job.writer = FindWriter(o.output.c_str())))
        job.writer = FindWriterByName(LastThreeLower(o.output).c_str());
    if (!job.writer)
        return UsageError("%s: cannot tell the output format; end the name with one of "
                          "%s, or use --as",
                          o.output.c_str(), ShownList(WriterNames()).c_str());
    if (o.draco >= 0 && std::strcmp(job.writer->name, "gltf") != 0 &&
        std::strcmp(job.writer->name, "glb") != 0)
        return UsageError("--draco goes with glTF or GLB output, not %s", job.writer->name);
    if (!fromStdin && o.output != "-" && SameFile(o.input, o.output))
        return UsageError("%s: OUTPUT is INPUT; the input file is never overwritten",
                          o.output.c_str());
    return 0;
}

// A thumbnailer must not hang the file manager that runs it: reading and drawing get this long,
// and a file this large is not read at all.
constexpr unsigned kThumbnailSeconds = 4;
constexpr long long kThumbnailMaxBytes = 256LL << 20;
char g_thumbnailMessage[512];

void OnThumbnailTimeout(int)
{
    // Nothing is written yet: the picture is saved only after the alarm is off.
    const ssize_t ignored =
        write(STDERR_FILENO, g_thumbnailMessage, std::strlen(g_thumbnailMessage));
    (void)ignored;
    _exit(1);
}

// 0, or 1 when the input is too large to read for a thumbnail (reported).
int StartThumbnailClock(const std::string& input)
{
    struct stat file;
    if (input != "-" && stat(input.c_str(), &file) == 0 && file.st_size > kThumbnailMaxBytes)
    {
        std::fprintf(stderr, "%s: %s: too large for a thumbnail\n", kProgram, input.c_str());
        return 1;
    }
    std::snprintf(g_thumbnailMessage, sizeof g_thumbnailMessage,
                  "%s: %s: no thumbnail: reading took longer than %u seconds\n", kProgram,
                  input.c_str(), kThumbnailSeconds);
    std::signal(SIGALRM, OnThumbnailTimeout);
    alarm(kThumbnailSeconds);
    return 0;
}

// A package's thumbnail: the model shaded one shade to a polygon (which needs no normals from
// the read, a large part of it), fitted, on a transparent ground, in a square of the size
// slicers write. Empty where it could not be encoded: the package is then written without one.
std::string ThumbnailPng(CConversionModel& doc)
{
    CPictureOptions options;
    options.width = options.height = 256;
    options.fit = true;
    options.transparent = true;
    options.shade = CShadeMode::kFlat;
    std::string png;
    if (!PngBytes(DrawPicture(doc, options), true, png).empty())
        png.clear();
    return png;
}

int WritePicture(const CConvertOptions& o, const CConversionJob& job, CConversionModel& doc)
{
    if (o.povray)
        return RenderWithPovray(doc, doc.Output(), doc.m_console, o.width, o.height, job.output,
                                !o.quiet && isatty(STDERR_FILENO));
    CPictureOptions options;
    options.width = o.thumbnail > 0 ? o.thumbnail : o.width;
    options.height = o.thumbnail > 0 ? o.thumbnail : o.height;
    options.fit = o.thumbnail > 0;
    // A picture of the surface by default; a thumbnail on a transparent ground unless asked.
    options.shade = o.shade;
    options.transparent = o.haveBackground ? o.transparentBackground : o.thumbnail > 0;
    options.background = o.background;
    options.cullBackfaces = o.cull;
    options.drawNormals = o.normals;
    options.yaw = o.orbit[0];
    options.pitch = o.orbit[1];
    const CImageSurface picture = DrawPicture(doc, options);
    alarm(0);
    if (const std::string error = SavePng(picture, options.transparent, job.output); !error.empty())
    {
        doc.ErrorMessage("Couldn't write %s: %s", job.output.c_str(), error.c_str());
        return 1;
    }
    return 0;
}
} // namespace

int PlanConversion(const CConvertOptions& o, CConversionJob& job)
{
    return PlanSingle(o, job);
}

// What a conversion keeps between its two steps.
struct CConversion::CState
{
    explicit CState(bool verbose) : ui(verbose), doc(ui) {}
    CConsole ui;
    CConversionModel doc;
    bool readFailed = false;
    CPrepareReport report;
    // The output settings as reading left them, so that each write starts from them.
    double outputScale = 1;
    WriteOptions writeOptions;
    CProgressSink* progress = nullptr;
    std::string thumbnail; // the PNG a package's writer is given
};

CConversion::CConversion(const CConvertOptions& o, const CConversionJob& job,
                         CMessageLines* capture)
    : m_state(std::make_unique<CState>(o.verbose)), m_options(o), m_job(job), m_capture(capture)
{
}

CConversion::~CConversion() = default;

CConversionModel& CConversion::Model()
{
    return m_state->doc;
}

void CConversion::CaptureMessages(CMessageLines* lines)
{
    m_capture = lines;
    m_state->ui.CaptureMessages(lines);
}

void CConversion::ShowProgress(CProgressSink* sink)
{
    m_state->progress = sink;
    if (sink)
        m_state->ui.WantProgress(m_job.input, sink);
}

bool CConversion::ReadFailed() const
{
    return m_state->readFailed;
}

int CConversion::Read()
{
    const CConvertOptions& o = m_options;
    const CConversionJob& job = m_job;
    CMessageLines* capture = m_capture;
    CConsole& ui = m_state->ui;
    CConversionModel& doc = m_state->doc;
    ui.CaptureMessages(capture);
    ReadOptions& r = doc.m_readOptions;
    r.keepFilePoints = o.keepPosition ? 1 : 0;
    if (o.noExtrude)
        r.extrude2dPolylines = 0;
    if (o.haveAmount)
        r.extrusionAmount = o.amount;
    if (o.haveAngle)
        doc.m_smoothingAngle = o.angle;
    if (o.reverseNormals)
        doc.m_normalsInOrder = 0;
    if (o.nffSolids >= 0)
        r.nffSolidSegments = static_cast<short>(o.nffSolids);
    if (o.objMaterials >= 0)
        r.objMaterials = static_cast<short>(o.objMaterials);
    if (o.dxfBlocksInPlace >= 0)
        r.dxfBlocksInPlace = static_cast<short>(o.dxfBlocksInPlace);
    r.attributes = static_cast<short>(o.attributes);
    // Only some writers keep materials and corner data; --info --json lists them.
    if (job.writer && !job.picture && !job.writer->attributes && !(o.info && o.json))
        r.attributes = 0;
    r.partialRead = o.partial;
    // Normals are a large part of a read; only some writers and pictures use them, and --info
    // prints none. A read without a writer (the module's, the page's) may be written later.
    if (!job.picture && (job.writer ? !job.writer->vertexNormals : o.info))
        r.normalsWanted = 0;
    // glTF takes the file's normals first: where it gave every corner one, none are made.
    else if (!job.picture && job.writer && job.writer->attributes && r.attributes)
        r.normalsWanted = 2;

    if (o.thumbnail > 0 && StartThumbnailClock(job.input) != 0)
        return 1;
    const CReaderRow& reader = *job.reader;
    ReadResult read;
    if (job.input != "-")
    {
        if (m_state->progress)
            ui.WantProgress(job.input, m_state->progress);
        else if (!capture && !o.quiet && !o.verbose && isatty(STDERR_FILENO))
            ui.WantProgress(job.input);
        if (!doc.OpenWith(reader, job.input.c_str(), &read))
            return 1;
    }
    else
    {
        // Whole in memory: the 3D Studio reader seeks, which a pipe cannot.
        std::string bytes = ReadAll(stdin);
        if (reader.readerOpensFile)
        {
            // A reader that opens the file itself may read it more than once: give it a copy.
            if (!ReadThroughCopy(doc, reader, bytes, read))
                return 1;
        }
        else
        {
            std::FILE* in = fmemopen(bytes.data(), bytes.size(), reader.mode);
            if (!in)
            {
                doc.ErrorMessage("Couldn't read standard input");
                return 1;
            }
            read = doc.ReadStream(reader, in, "-");
            std::fclose(in);
        }
    }
    m_state->readFailed = read.failed;
    return Finish();
}

int CConversion::Built()
{
    m_state->ui.CaptureMessages(m_capture);
    return Finish();
}

int CConversion::Finish()
{
    const CConvertOptions& o = m_options;
    const CConversionJob& job = m_job;
    CMessageLines* capture = m_capture;
    CConversionModel& doc = m_state->doc;

    ApplyModelChanges(o, doc);
    if (const std::string error = ApplyGroupChanges(o, doc); !error.empty())
    {
        if (!capture)
            return UsageError("%s: %s", job.input.c_str(), error.c_str());
        capture->errors.push_back(std::string(kProgram) + ": " + job.input + ": " + error);
        return 2;
    }
    if (!o.attributes)
        doc.DropAttributes(); // what any reader kept, and what --color made
    std::vector<std::string> prepared;
    const bool gltfOutput =
        job.writer && !job.picture &&
        (std::strcmp(job.writer->name, "gltf") == 0 || std::strcmp(job.writer->name, "glb") == 0);
    const long polygons = doc.PolygonCount();
    m_state->report = PrepareModel(o.prepare, gltfOutput, doc, prepared);
    if (polygons > 0 && doc.PolygonCount() == 0)
        doc.ErrorMessage("%s: no polygon is left to write: all were of no area, repeated or "
                         "welded away",
                         job.input.c_str());
    if (o.verbose)
        for (const std::string& line : prepared)
        {
            if (capture)
            {
                capture->infos.push_back(line);
                capture->infoFiles.emplace_back();
            }
            else
                std::fprintf(stderr, "%s: %s: %s\n", kProgram, job.input.c_str(), line.c_str());
        }
    m_state->outputScale = doc.m_outputScale;
    m_state->writeOptions = doc.m_writeOptions;
    return 0;
}

int CConversion::Write(const CConvertOptions& o, const CConversionJob& job)
{
    CMessageLines* capture = m_capture;
    CConsole& ui = m_state->ui;
    CConversionModel& doc = m_state->doc;
    const bool readFailed = m_state->readFailed;
    const CReaderRow& reader = *m_job.reader;
    const CPrepareReport& report = m_state->report;
    doc.m_outputScale = m_state->outputScale;
    doc.m_writeOptions = m_state->writeOptions;
    ApplyOutputSettings(o, doc);

    // A read that failed with nothing read has no model to describe: the error says it all.
    const bool describe = o.info && !(readFailed && doc.PolygonCount() == 0);
    if (describe && o.json)
        std::printf(
            "%s\n",
            ModelInfoJson(doc, job.input, reader.extension, &report, o.attributes != 0).c_str());
    else if (describe)
    {
        CMeshStats whole;
        std::vector<CMeshStats> groups;
        ComputeAllMeshStats(doc, whole, groups);
        std::printf("%s\n%s\n%s", doc.InformationText().c_str(),
                    MeshInformationText(doc, whole).c_str(), GroupMeshText(doc, groups).c_str());
    }
    bool checkFailed = false;
    if (o.prepare.check && doc.PolygonCount() > 0)
        if (const std::string verdict = CheckVerdict(doc); !verdict.empty())
        {
            const std::string line = std::string(kProgram) + ": " + job.input + ": " + verdict;
            if (capture)
                capture->errors.push_back(line);
            else
                std::fprintf(stderr, "%s\n", line.c_str());
            checkFailed = true;
        }

    if (doc.PolygonCount() == 0)
        return 1; // said so while reading; an empty file is no conversion, also with --partial
    // A thumbnail shows what could be read.
    if (readFailed && !o.partial && o.thumbnail == 0)
    {
        if (!job.output.empty() && !capture)
            std::fprintf(stderr,
                         "%s: %s: not written because reading reported an error "
                         "(--partial writes what was read)\n",
                         kProgram, job.output.c_str());
        return 1;
    }
    if (job.picture)
        return WritePicture(o, job, doc) != 0 || (readFailed && o.thumbnail == 0) || checkFailed
                   ? 1
                   : 0;
    if (!job.writer)
        return readFailed || checkFailed ? 1 : 0;
    // A package's thumbnail: the one the model was read with, else a picture drawn here.
    if (job.writer->thumbnail && doc.m_thumbnail.bytes.empty())
    {
        std::string& thumbnail = m_state->thumbnail;
        thumbnail = ThumbnailPng(doc);
        doc.m_writeOptions.thumbnail = thumbnail.empty() ? nullptr : &thumbnail;
    }
    ui.StartWriting(job.output, ActiveGroups(doc));
    if (job.output == "-")
    {
        const WriteResult written = doc.WriteStream(stdout, *job.writer);
        if (std::fflush(stdout) != 0 || written.failed)
        {
            if (written.why.empty())
                doc.ErrorMessage("Write Error: Out of Disk Space?");
            return 1;
        }
    }
    else if (!doc.SaveWith(job.output.c_str(), *job.writer, true))
        return 1;
    return readFailed || checkFailed ? 1 : 0;
}

int RunConversion(const CConvertOptions& o, const CConversionJob& job, CMessageLines* capture)
{
    CConversion conversion(o, job, capture);
    if (const int status = conversion.Read())
        return status;
    return conversion.Write(o, job);
}

void CConversion::EndMessages()
{
    m_state->ui.EndProgress();
}

namespace
{
// Whether the model is freed before the process ends: where leaks are looked for (the
// sanitizer builds, or MESHWRIGHT_FREE_AT_EXIT set, as the leak check sets it).
bool FreeAtExit()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    const char* flag = std::getenv("MESHWRIGHT_FREE_AT_EXIT");
    return flag && *flag && std::strcmp(flag, "0") != 0;
#endif
}

// Where the last conversion stays, reachable for a leak checker, until the process ends;
// volatile, as nothing reads it and the store must stay.
CConversion* volatile g_lastConversion = nullptr;

// The one conversion of the process. Its model goes back to the system with the process
// instead of block by block, which took a tenth of a large conversion; it stays reachable.
int RunLastConversion(const CConvertOptions& o, const CConversionJob& job)
{
    auto conversion = std::make_unique<CConversion>(o, job, nullptr);
    int status = conversion->Read();
    if (status == 0)
        status = conversion->Write(o, job);
    conversion->EndMessages();
    if (!FreeAtExit())
        g_lastConversion = conversion.release();
    return status;
}
} // namespace

int ConvertMain(int argc, char** argv)
{
    // Whole lines reach a terminal in one write each, not a character at a time.
    std::setvbuf(stderr, nullptr, _IOLBF, BUFSIZ);
    CLineMessages::SetProgramName(kProgram);
    // The model reports its own failed allocations; one of the library's containers that cannot
    // grow ends the run with a message too, never with an abort.
    try
    {
        CConvertOptions o;
        if (const int status = ParseArguments(argc, argv, o))
            return status == kOptionsDone ? 0 : status;
        if (!o.to.empty())
            return RunBatch(o);
        CConversionJob job;
        if (const int status = PlanSingle(o, job))
            return status;
        return RunLastConversion(o, job);
    }
    catch (const std::bad_alloc&)
    {
        std::fprintf(stderr, "%s: Out of Memory\n", kProgram);
        return 1;
    }
}
