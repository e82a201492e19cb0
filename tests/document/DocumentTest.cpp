#include "TestSupport.h"
#include "document/CMeshwrightDoc.h"
#include "document/CommandIds.h"
#include "document/SaveFile.h"
#include "document/UserInterface.h"
#include "exporters/WriteSink.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <sys/resource.h>

namespace
{
// Answers file dialogs from a script and records what the document asked.
class CScriptedUi : public CUserInterface
{
public:
    void SetStatusText(const char* text) override { status.push_back(text); }
    void ShowError(const char* text) override { errors.push_back(text); }
    void ShowInfo(const char* text) override { infos.push_back(text); }
    bool AskFileName(bool open, const char* filter, unsigned flags, const char*,
                     std::string& path) override
    {
        // Recorded before the answer is looked up, so a cancelled dialog counts too.
        dialogs.push_back({open, filter, flags});
        if (answers.empty())
            return false; // cancel
        path = answers.front();
        answers.pop_front();
        return true;
    }
    CAnswer AskSaveChanges(const std::string& name) override
    {
        // The same reply is given to every question until the test changes it; the name is kept so
        // a test can check which document was asked about.
        asked.push_back(name);
        return saveAnswer;
    }
    void AddToRecentFileList(const std::string& path) override { recent.push_back(path); }

    struct CDialog
    {
        bool open;
        std::string filter;
        unsigned flags;
    };
    std::vector<std::string> status, errors, infos, recent, asked;
    std::vector<CDialog> dialogs;
    std::deque<std::string> answers;
    // Cancel unless a test chooses otherwise, so an unexpected question changes nothing.
    CAnswer saveAnswer = kCancel;
};

// The document reports through a pointer to ui, so ui is declared first: it is built before doc
// and destroyed after it.
struct CDocFixture
{
    CDocFixture() { doc.SetUserInterface(&ui); }
    CScriptedUi ui;
    CMeshwrightDoc doc;
    CTempDir dir;
};

// One group named g, then the nine coordinates of a right triangle whose legs are 1 long.
const char* const kTriangle = "g\n0 0 0 1 0 0 0 1 0\n";
} // namespace

// The dot plays no part: "xobj" finds the obj reader, while "ab" and the empty path are too short
// to match. Case is ignored as well.
TEST(DocumentTables, OnlyTheLastThreeCharactersCount)
{
    const struct
    {
        const char* path;
        const char* reader; // null: none
    } kOpen[] = {{"CUBE.OBJ", "obj"}, {"cube.obj", "obj"}, {"cube.Obj", "obj"}, {"xobj", "obj"},
                 {"a.3DS", "3ds"},    {"a.3ds", "3ds"},    {"a.xds", nullptr},  {"a.dxf", "dxf"},
                 {"m.GEO", "geo"},    {"ab", nullptr},     {"", nullptr},       {"a.tpo", "tpo"}};
    for (const auto& c : kOpen)
    {
        const CReaderRow* row = CMeshwrightDoc::FindReader(c.path);
        // A missing row is compared as "none", so the check fails with readable text instead of
        // reading through a null pointer.
        if (c.reader)
            EXPECT_STREQ(row ? row->extension : "none", c.reader) << c.path;
        else
            EXPECT_EQ(row, nullptr) << c.path;
    }
    EXPECT_STREQ(CMeshwrightDoc::FindWriter("scene.POV")->name, "pov");
    EXPECT_STREQ(CMeshwrightDoc::FindWriter("x.psb")->name, "psb");
    EXPECT_EQ(CMeshwrightDoc::FindWriter("model.obj"), nullptr); // only through its command
    EXPECT_EQ(CMeshwrightDoc::FindWriter("model.asc"), nullptr);
    EXPECT_TRUE(CMeshwrightDoc::FindReader("x.3ds")->clearFirst);
    EXPECT_STREQ(CMeshwrightDoc::FindReader("x.3ds")->mode, "rb");
}

TEST(DocumentOpen, RefusalsNameTheFileAndKeepTheModel)
{
    CDocFixture f;
    const std::string good = f.dir.Path("m.raw");
    WriteFileBytes(good, kTriangle);
    ASSERT_TRUE(f.doc.OnOpenDocument(good.c_str()));
    const struct
    {
        std::string path, message;
    } kCases[] = {{"model.xds", "Unsupported file type of xds"},
                  {"ab", "Unsupported file type of ab"},
                  {f.dir.Path("missing.raw"), "Couldn't open file " + f.dir.Path("missing.raw")}};
    for (const auto& c : kCases)
    {
        f.ui.errors.clear();
        EXPECT_FALSE(f.doc.OnOpenDocument(c.path.c_str()));
        ASSERT_EQ(f.ui.errors.size(), 1u) << c.path;
        EXPECT_EQ(f.ui.errors[0], c.message);
        EXPECT_EQ(f.doc.Model().PolygonCount(), 1);
        EXPECT_EQ(f.doc.GetTitle(), "m.raw");
    }
}

TEST(DocumentOpen, NamesTheDocumentAndRemovesEmptyGroups)
{
    CDocFixture f;
    const std::string path = f.dir.Path("two.RAW");
    WriteFileBytes(path, "empty\nfull\n0 0 0 1 0 0 0 1 0\nempty2\n");
    f.doc.SetModifiedFlag(true);
    ASSERT_TRUE(f.doc.OnOpenDocument(path.c_str()));
    EXPECT_EQ(f.doc.GetTitle(), "two.RAW");
    EXPECT_EQ(f.doc.GetPathName(), path);
    ASSERT_EQ(f.ui.recent.size(), 1u);
    EXPECT_EQ(f.doc.Model().GroupCount(), 1);
    EXPECT_EQ(f.doc.Model().m_groups.GetAt(0)->m_name, "full");
    EXPECT_FALSE(f.doc.IsModified()); // the reader's FinishRead cleared it
    EXPECT_FALSE(f.ui.status.empty());
    EXPECT_EQ(f.ui.status.back(), "File Read Finished");
}

// The model tells the document that holds it what its operations did: a read leaves the
// document unmodified, a turn or a move marks it, and an operation asked to redraw redraws its
// views; one told not to leaves them.
TEST(DocumentModel, TheModelsOperationsMarkTheDocumentAndRedrawItsViews)
{
    struct CCountingView : CDocumentView
    {
        void OnUpdate(CDocumentView*) override { ++updates; }
        int updates = 0;
    };
    CDocFixture f;
    CCountingView view;
    f.doc.AddView(&view);
    const std::string path = f.dir.Path("m.raw");
    WriteFileBytes(path, kTriangle);
    f.doc.SetModifiedFlag(true);
    ASSERT_TRUE(f.doc.OnOpenDocument(path.c_str()));
    EXPECT_FALSE(f.doc.IsModified());
    EXPECT_GT(view.updates, 0);

    view.updates = 0;
    f.doc.Model().RotateY(90.0f, true);
    EXPECT_TRUE(f.doc.IsModified());
    EXPECT_EQ(view.updates, 1);

    f.doc.SetModifiedFlag(false);
    view.updates = 0;
    f.doc.Model().Center(false);
    EXPECT_TRUE(f.doc.IsModified());
    EXPECT_EQ(view.updates, 0);

    f.doc.OnNewDocument(); // clears the model, which redraws
    EXPECT_EQ(f.doc.Model().PolygonCount(), 0);
    EXPECT_GT(view.updates, 0);
    f.doc.RemoveView(&view);
}

TEST(DocumentOpen, TheSameFileOpensTheSameEveryTime)
{
    CDocFixture f;
    const std::string path = std::string(MW_SOURCE_DIR) + "/samples/house.raw";
    ASSERT_TRUE(f.doc.OnOpenDocument(path.c_str()));
    const std::string first = f.doc.Model().InformationText();
    const float scale = f.doc.Model().m_outputScale;
    EXPECT_NE(first.find("xmin = -2.00"), std::string::npos) << first;
    for (float userScale : {scale, 4.0f}) // as the last read left it; as Output Preferences set it
    {
        f.doc.Model().m_outputScale = userScale;
        ASSERT_TRUE(f.doc.OnOpenDocument(path.c_str()));
        EXPECT_EQ(f.doc.Model().InformationText(), first);
        EXPECT_EQ(f.doc.Model().m_outputScale, scale);
    }
}

// The multi-format dialogs offer every format that is read, and every one saved by its name;
// the first releases' entries as they had them, the newer formats after them.
TEST(DocumentSave, TheOpenAndSaveAsFiltersNameEveryFormat)
{
    EXPECT_STREQ(CMeshwrightDoc::kOpenFilter,
                 "3D Studio (*.3ds)|*.3ds|Wavefront 3d (*.obj)|*.obj|Raw 3d (*.raw)|*.raw|DXF 3d  "
                 "(*.dxf)|*.dxf|AOFF 3d (*geo)|*.geo|TPoly (*.tpo)|*.tpo|Neutral File Format "
                 "(*.nff)|*.nff|STL (*.stl)|*.stl|PLY (*.ply)|*.ply|glTF (*.gltf, "
                 "*.glb)|*.gltf;*.glb|OFF (*.off)|*.off|3MF (*.3mf)|*.3mf||");
    EXPECT_STREQ(
        CMeshwrightDoc::kSaveAsFilter,
        "Povray Pgm (*.pov)|*.pov|Povray Include (*.inc)|*.inc|Wavefront 3d Model "
        "(*.obj)|*.obj|Autocad DXF (*.dxf)|*.dxf|Raw 3d Triangles (*.raw)|*.raw|TPoly "
        "(*.tpo)|*.tpo|Neutral File Format (*.nff)|*.nff|PovSB Modeller (*.psb)|*.psb|STL "
        "(*.stl)|*.stl|PLY (*.ply)|*.ply|glTF (*.gltf)|*.gltf|glTF Binary (*.glb)|*.glb|OFF "
        "(*.off)|*.off|3MF (*.3mf)|*.3mf||");
    const std::string open = CMeshwrightDoc::kOpenFilter;
    for (const char* name : CMeshwrightDoc::ReaderNames())
        EXPECT_NE(open.find(std::string("*.") + name), std::string::npos) << name;
    const std::string save = CMeshwrightDoc::kSaveAsFilter;
    for (const char* name : CMeshwrightDoc::WriterNames())
        if (CMeshwrightDoc::FindWriter((std::string("m.") + name).c_str()))
        {
            EXPECT_NE(save.find(std::string("*.") + name + "|"), std::string::npos) << name;
        }
}

// The desktop's help page names every format opened, and every one saved by its name, in the
// paragraphs about opening and saving.
TEST(DocumentSave, TheHelpPageNamesEveryFormat)
{
    const std::string page = ReadFileBytes(MW_SOURCE_DIR "/src/app/meshwright.html");
    const std::size_t saving = page.find("<h2>Saving</h2>");
    ASSERT_NE(saving, std::string::npos);
    const std::string opening = page.substr(0, saving);
    const std::string saved = page.substr(saving, page.find("<h2>", saving + 1) - saving);
    for (const char* name : CMeshwrightDoc::ReaderNames())
        EXPECT_NE(opening.find(std::string("<code>") + name + "</code>"), std::string::npos)
            << name;
    for (const char* name : CMeshwrightDoc::WriterNames())
        EXPECT_NE(saved.find(std::string("<code>") + name + "</code>"), std::string::npos) << name;
}

TEST(DocumentSave, UnknownExtensionsBringUpSaveAsUntilCancelled)
{
    CDocFixture f;
    const std::string path = f.dir.Path("m.raw");
    WriteFileBytes(path, kTriangle);
    f.doc.OnOpenDocument(path.c_str());

    // Save on an .obj path: the multi-format dialog, cancelled: nothing saved.
    EXPECT_FALSE(f.doc.OnSaveDocument(f.dir.Path("model.obj").c_str()));
    // One dialog only: the answer queue is empty, so the first one is cancelled and the loop
    // stops.
    ASSERT_EQ(f.ui.dialogs.size(), 1u);
    EXPECT_FALSE(f.ui.dialogs[0].open);
    EXPECT_EQ(f.ui.dialogs[0].filter, CMeshwrightDoc::kSaveAsFilter);
    EXPECT_TRUE(f.ui.dialogs[0].flags & CUserInterface::kOverwritePrompt);

    // A name without a known extension brings the dialog back; the next one is saved.
    f.ui.dialogs.clear();
    // "noextension" ends in "ion", which no writer has, so the second answer is used up as well
    // and two dialogs are recorded.
    f.ui.answers = {f.dir.Path("noextension"), f.dir.Path("scene.tpo")};
    f.doc.OnFileSaveAs();
    EXPECT_EQ(f.ui.dialogs.size(), 2u);
    // The triangle's vertex count, which stands before its coordinates in this format.
    EXPECT_NE(ReadFileBytes(f.dir.Path("scene.tpo")).find("3\n"), std::string::npos);
    EXPECT_EQ(f.doc.GetTitle(), "m.raw"); // Save As leaves the name as it was
}

TEST(DocumentSave, FormatCommandsIgnoreTheExtension)
{
    CDocFixture f;
    const std::string path = f.dir.Path("m.raw");
    WriteFileBytes(path, kTriangle);
    f.doc.OnOpenDocument(path.c_str());
    f.doc.SetModifiedFlag(true);
    f.ui.answers = {f.dir.Path("really_raw.pov")};
    EXPECT_TRUE(f.doc.OnFormatCommand(ID_SAVE_RAW));
    EXPECT_EQ(f.ui.dialogs.back().filter, "RAW 3D (*.raw)|*.raw||");
    const std::string written = ReadFileBytes(f.dir.Path("really_raw.pov"));
    EXPECT_EQ(written.substr(0, 2), "g\n");
    EXPECT_EQ(f.doc.GetTitle(), "m.raw");
    EXPECT_EQ(f.ui.recent.size(), 1u); // only the open was added

    // A file that cannot be created is said so, by the command and by Save alike.
    f.ui.errors.clear();
    f.ui.answers = {f.dir.Path("no/such/dir/x.raw")};
    f.doc.OnFormatCommand(ID_SAVE_RAW);
    EXPECT_FALSE(f.doc.OnSaveDocument(f.dir.Path("no/such/dir/x.raw").c_str()));
    const std::string message =
        "Couldn't open file " + f.dir.Path("no/such/dir/x.raw") + ": No such file or directory";
    EXPECT_EQ(f.ui.errors, (std::vector<std::string>{message, message}));
    EXPECT_FALSE(f.doc.OnFormatCommand(12345));
}

TEST(DocumentOpen, FormatCommandOpensWithItsReader)
{
    CDocFixture f;
    const std::string path = f.dir.Path("tri.txt");
    WriteFileBytes(path, "3 0 0 0 1 0 0 0 1 0\n");
    f.ui.answers = {path};
    f.doc.OnFormatCommand(ID_OPEN_TPO);
    EXPECT_EQ(f.ui.dialogs.back().filter, "TPOLY (*.tpo)|*.tpo||");
    EXPECT_TRUE(f.ui.dialogs.back().open);
    EXPECT_EQ(f.doc.Model().PolygonCount(), 1);
    EXPECT_EQ(f.doc.GetTitle(), "tri.txt");
}

TEST(DocumentFramework, NewAsksToSaveChangesAndResetsTheTitle)
{
    CDocFixture f;
    const std::string path = f.dir.Path("m.raw");
    WriteFileBytes(path, kTriangle);
    f.doc.OnOpenDocument(path.c_str());
    f.doc.SetModifiedFlag(true);
    f.ui.saveAnswer = CUserInterface::kCancel;
    EXPECT_FALSE(f.doc.OnFileNew());
    ASSERT_EQ(f.ui.asked.size(), 1u);
    EXPECT_EQ(f.ui.asked[0], path);
    EXPECT_EQ(f.doc.Model().PolygonCount(), 1);
    f.ui.saveAnswer = CUserInterface::kNo;
    EXPECT_TRUE(f.doc.OnFileNew());
    EXPECT_EQ(f.doc.Model().PolygonCount(), 0);
    EXPECT_EQ(f.doc.GetTitle(), "Untitled");
    EXPECT_FALSE(f.doc.IsModified());
}

namespace
{
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no set order; sorting lets two listings be compared directly.
    std::sort(names.begin(), names.end());
    return names;
}

// Lowers the file-size limit for one scope, as "ulimit -f" does for a shell.
class CFileSizeLimit
{
public:
    // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the soft
    // one again without privileges. The limit holds for the whole process, and a write past it
    // also raises SIGXFSZ, which by default ends the process; the tests rely on that signal not
    // being fatal, so that the write returns an error.
    explicit CFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit lower = m_saved;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~CFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }
    // A copy would restore the limit a second time, at the end of its own scope.
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

private:
    rlimit m_saved;
};
} // namespace

TEST(DocumentSave, AFailedSaveKeepsTheOldFileAndTheChanges)
{
    CDocFixture f;
    const std::string model = f.dir.Path("m.raw");
    WriteFileBytes(model, kTriangle);
    ASSERT_TRUE(f.doc.OnOpenDocument(model.c_str()));
    const std::string old(50, 'o');
    const std::string target = f.dir.Path("scene.pov");
    WriteFileBytes(target, old);
    std::filesystem::create_symlink("/dev/full", f.dir.Path("full.pov"));
    const std::vector<std::string> before = FolderEntries(f.dir.Root());

    struct Case
    {
        const char* name;
        std::string path;
        rlim_t limit;    // 0: none
        const char* why; // the system's reason, which the user is shown too
    };
    const Case kCases[] = {
        {"a full disk", "/dev/full", 0, "No space left on device"},
        {"a link to a full disk", f.dir.Path("full.pov"), 0, "No space left on device"},
        {"the file-size limit", target, 100, "File too large"}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        f.doc.SetModifiedFlag(true);
        f.ui.errors.clear();
        bool saved;
        {
            CFileSizeLimit limit(c.limit ? c.limit : RLIM_INFINITY);
            saved = f.doc.SaveWith(c.path.c_str(), *CMeshwrightDoc::FindWriter("x.pov"), true);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(f.ui.errors, std::vector<std::string>{std::string("Write Error: Out of Disk "
                                                                    "Space?: ") +
                                                        c.why});
        EXPECT_TRUE(f.doc.IsModified());
        EXPECT_EQ(ReadFileBytes(target), old);
        EXPECT_EQ(FolderEntries(f.dir.Root()), before); // no temporary file left behind
    }
}

// Save As glTF writes a .bin beside the .gltf in the same save: cut short by the file-size limit,
// the old pair stays, and the document keeps its changes.
TEST(DocumentSave, AFailedGltfSaveKeepsTheOldPair)
{
    CDocFixture f;
    const std::string model = f.dir.Path("m.raw");
    std::string many;
    for (int i = 0; i < 3000; ++i)
        many += "0 0 " + std::to_string(i) + " 1 0 0 0 1 0\n";
    WriteFileBytes(model, many);
    ASSERT_TRUE(f.doc.OnOpenDocument(model.c_str()));
    const std::string gltf = f.dir.Path("scene.gltf"), bin = f.dir.Path("scene.bin");
    WriteFileBytes(gltf, "old json");
    WriteFileBytes(bin, "old buffer");
    const std::vector<std::string> before = FolderEntries(f.dir.Root());
    f.doc.SetModifiedFlag(true);
    bool saved;
    {
        CFileSizeLimit limit(20000); // the .bin is some 100 KB, the .gltf 2 KB
        saved = f.doc.SaveWith(gltf.c_str(), *CMeshwrightDoc::FindWriter(gltf.c_str()), true);
    }
    EXPECT_FALSE(saved);
    // The box says why, as the line on standard error does.
    EXPECT_EQ(f.ui.errors,
              std::vector<std::string>{"Write Error: Out of Disk Space?: File too large"});
    EXPECT_TRUE(f.doc.IsModified());
    EXPECT_EQ(ReadFileBytes(gltf), "old json");
    EXPECT_EQ(ReadFileBytes(bin), "old buffer");
    EXPECT_EQ(FolderEntries(f.dir.Root()), before);

    ASSERT_TRUE(f.doc.SaveWith(gltf.c_str(), *CMeshwrightDoc::FindWriter(gltf.c_str()), true));
    EXPECT_GT(ReadFileBytes(bin).size(), 20000u);
    EXPECT_EQ(FolderEntries(f.dir.Root()), before);
}

// Several megabytes, past the points where a save hands what it wrote to the disk, written as a
// writer writes them, in pieces of uneven sizes: the file holds every byte in order, or, cut
// short by the file-size limit, the writer learns why and the old file stays, with no
// temporary file.
TEST(DocumentSave, ALargeSaveIsWrittenWholeOrNotAtAll)
{
    std::string bytes(9 * 1024 * 1024 + 123, '\0');
    // The first term alone repeats every 256 bytes. The second adds 1 after each 4099, so at 4099
    // the byte is 22 instead of 21, and a lost or swapped block cannot go unnoticed.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 4099);
    struct Case
    {
        const char* name;
        rlim_t limit; // 0: none
    };
    // The data is a little over 9 MB, so a limit of 6 MB strikes midway, after much has already
    // been written.
    for (const Case& c : {Case{"whole", 0}, Case{"past the file-size limit", 6 * 1024 * 1024}})
    {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        const std::string target = dir.Path("big.bin");
        WriteFileBytes(target, "old");
        bool written, saved;
        int error;
        {
            CFileSizeLimit limit(c.limit ? c.limit : RLIM_INFINITY);
            // Declared after the limit and so destroyed before it: cleaning up an uncommitted save
            // happens while the limit still holds.
            CSaveFile file(target);
            std::FILE* out = file.Open();
            ASSERT_NE(out, nullptr);
            CWriteSink sink(out);
            // Steps run 1, 3, 9 and so on up to 531441, then wrap to 194321. As 3 does not divide
            // 700001, a step is never 0 and the loop ends. The last piece is cut to what remains.
            for (std::size_t at = 0, step = 1; at < bytes.size();
                 at += step, step = step * 3 % 700001)
                sink.Bytes(bytes.data() + at, std::min(step, bytes.size() - at));
            // Flush comes before the error is read, since bytes still held back may be the ones
            // that fail. Commit is reached only if everything went out; otherwise the old file
            // stays in place.
            written = sink.Flush();
            error = sink.Error();
            saved = written && file.Commit();
        }
        EXPECT_EQ(saved, c.limit == 0);
        EXPECT_EQ(error, c.limit == 0 ? 0 : EFBIG);
        // Compared as a plain truth value, so a mismatch does not print megabytes of data.
        EXPECT_TRUE(ReadFileBytes(target) == (c.limit == 0 ? bytes : "old"));
        EXPECT_EQ(FolderEntries(dir.Root()), std::vector<std::string>{"big.bin"});
    }
}

TEST(DocumentSave, WritersThatNeedNoVertexNormalsWriteTheSameWithoutThem)
{
    // A smooth bent strip: its vertex normals differ from its face normals.
    const char* const kSmooth = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 1\nv 0 2 0\n"
                                "g strip\nvn 0 0 1\nf 1 2 3\nf 2 4 3\nf 3 4 5\n";
    CTempDir dir;
    const std::string model = dir.Path("strip.obj");
    WriteFileBytes(model, kSmooth);
    auto written = [&](const CWriterRow& writer, short wanted)
    {
        CDocFixture f;
        f.doc.m_readOptions.normalsWanted = wanted;
        EXPECT_TRUE(f.doc.OnOpenDocument(model.c_str()));
        const std::string out = dir.Path("out");
        std::FILE* file = std::fopen(out.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        EXPECT_FALSE(f.doc.WriteStream(file, writer).failed);
        std::fclose(file);
        return ReadFileBytes(out);
    };
    for (const char* name : CMeshwrightDoc::WriterNames())
    {
        const CWriterRow& writer = *CMeshwrightDoc::FindWriterByName(name);
        if (writer.vertexNormals)
            continue;
        EXPECT_EQ(written(writer, 0), written(writer, 1)) << name;
    }
}

TEST(DocumentSave, ASaveReplacesTheFileWhole)
{
    CDocFixture f;
    const std::string model = f.dir.Path("m.raw");
    WriteFileBytes(model, kTriangle);
    ASSERT_TRUE(f.doc.OnOpenDocument(model.c_str()));
    const CWriterRow& raw = *CMeshwrightDoc::FindWriter("x.raw");

    // Through a link the file it names is replaced and the link stays.
    const std::string target = f.dir.Path("target.raw");
    // Far longer than the new text, so old bytes left at the end would show.
    WriteFileBytes(target, std::string(5000, 'o'));
    // The replaced file must keep these permissions, not get the defaults of a newly created one.
    std::filesystem::permissions(target, std::filesystem::perms(0640));
    // The link's target is relative, so it has to be resolved from the link's own folder, not from
    // the current directory.
    std::filesystem::create_symlink("target.raw", f.dir.Path("link.raw"));
    ASSERT_TRUE(f.doc.SaveWith(f.dir.Path("link.raw").c_str(), raw, true));
    EXPECT_TRUE(std::filesystem::is_symlink(f.dir.Path("link.raw")));
    // The corners come out half a unit lower in x and y than in the source, as the model is
    // centred when it is opened: 0 to 1 becomes -0.5 to 0.5.
    EXPECT_EQ(ReadFileBytes(target), "g\n-0.500000 -0.500000 0.000000 0.500000 -0.500000 "
                                     "0.000000 -0.500000 0.500000 0.000000\n");
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(FolderEntries(f.dir.Root()),
              (std::vector<std::string>{"link.raw", "m.raw", "target.raw"}));

    // A link to a file not there yet makes that file.
    std::filesystem::create_symlink("later.raw", f.dir.Path("dangling.raw"));
    ASSERT_TRUE(f.doc.SaveWith(f.dir.Path("dangling.raw").c_str(), raw, true));
    EXPECT_EQ(ReadFileBytes(f.dir.Path("later.raw")), ReadFileBytes(target));
    EXPECT_TRUE(std::filesystem::is_symlink(f.dir.Path("dangling.raw")));
}

// Saved back over its own file, a model nothing moved keeps the file's coordinates to the bit,
// also those that centring would round (1 next to 3.4e38).
TEST(DocumentSave, ASaveOverTheFileKeepsItsCoordinatesExactly)
{
    CDocFixture f;
    f.doc.m_saveOverKeepsPlace = true;
    const std::string model = f.dir.Path("m.obj");
    const std::string vertices = "v 1 0.1 -7.66e-05\nv 1e-30 3.4e+38 12345.678\nv 0 1 0\n";
    WriteFileBytes(model, vertices + "f 1 2 3\n");
    ASSERT_TRUE(f.doc.OnOpenDocument(model.c_str()));
    ASSERT_TRUE(f.doc.SaveWith(model.c_str(), *FindWriterByName("obj"), true));
    EXPECT_NE(ReadFileBytes(model).find(vertices), std::string::npos) << ReadFileBytes(model);
}

TEST(DocumentSave, ANameIsTakenOnlyOnceAFileWasWrittenToIt)
{
    CDocFixture f;
    f.doc.OnNewDocument();
    f.doc.SetModifiedFlag(true);
    // Save on Untitled: "noext" is asked for, Save As follows for want of a format and is
    // cancelled.
    f.ui.answers = {f.dir.Path("noext")};
    // The single answer serves the first dialog; the Save As that follows finds the queue empty.
    EXPECT_FALSE(f.doc.DoFileSave());
    EXPECT_EQ(f.doc.GetTitle(), "Untitled");
    EXPECT_TRUE(f.doc.GetPathName().empty());
    EXPECT_TRUE(f.ui.recent.empty());
    EXPECT_TRUE(f.doc.IsModified());
    EXPECT_FALSE(std::filesystem::exists(f.dir.Path("noext")));

    // A name that cannot be written is not taken either.
    f.ui.answers = {f.dir.Path("no/such/dir/m.raw")};
    EXPECT_FALSE(f.doc.DoFileSave());
    EXPECT_EQ(f.doc.GetTitle(), "Untitled");
    EXPECT_TRUE(f.ui.recent.empty());

    f.ui.answers = {f.dir.Path("m.raw")};
    // Only now do the title and the recent list change, after two failed tries that left both
    // alone.
    EXPECT_TRUE(f.doc.DoFileSave());
    EXPECT_EQ(f.doc.GetTitle(), "m.raw");
    EXPECT_EQ(f.ui.recent, std::vector<std::string>{f.dir.Path("m.raw")});
}

TEST(DocumentSave, YesWithoutASaveIsACancel)
{
    // Closing, New and a recent file all ask first; Yes followed by a cancelled Save As, or
    // by a save that fails, must keep the changes.
    CDocFixture f;
    const std::string model = f.dir.Path("m.raw");
    WriteFileBytes(model, kTriangle);
    ASSERT_TRUE(f.doc.OnOpenDocument(model.c_str()));
    f.doc.SetPathName(f.dir.Path("m.obj"), false); // Save leads to Save As
    f.doc.SetModifiedFlag(true);
    f.ui.saveAnswer = CUserInterface::kYes;
    EXPECT_FALSE(f.doc.SaveModified());
    EXPECT_FALSE(f.doc.OnFileNew());
    EXPECT_FALSE(f.doc.OpenDocumentFile(model.c_str()));
    EXPECT_TRUE(f.doc.IsModified());
    EXPECT_EQ(f.doc.Model().PolygonCount(), 1);

    f.ui.answers = {"/dev/full"};
    EXPECT_FALSE(f.doc.SaveModified());
    EXPECT_TRUE(f.doc.IsModified());

    f.ui.answers = {f.dir.Path("kept.raw")};
    EXPECT_TRUE(f.doc.SaveModified());
    EXPECT_FALSE(f.doc.IsModified());
}
