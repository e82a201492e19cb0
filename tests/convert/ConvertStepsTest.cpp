/*
 * Runs the conversion's steps in this process instead of starting the program: PlanStep turns
 * arguments into options and a job, ReadStep turns those into a model that is kept, and Write
 * writes that model as often as asked. The tests listen to progress and messages along the way,
 * see that a refusal at either step leaves its reason in the usage text, and hold the list of
 * formats against the readers and writers.
 */
#include "convert/ConvertSteps.h"

#include "TestSupport.h"
#include "convert/ConversionModel.h"
#include "formats/Formats.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Stores each call as a kind and a percent. The kind is copied into a string, so the caller's
// pointer need not outlive the call.
struct CSeen : CProgressSink
{
    std::vector<std::pair<std::string, int>> said;
    void Progress(const char* what, int percent) override { said.emplace_back(what, percent); }
};

// The percents of one kind, in the order told.
std::vector<int> Percents(const CSeen& seen, const std::string& what)
{
    std::vector<int> p;
    for (const auto& [kind, percent] : seen.said)
        if (kind == what)
            p.push_back(percent);
    return p;
}

// Strictly rising: a percent told twice fails. An empty list passes, so the caller has to check
// for that first.
bool Rising(const std::vector<int>& p)
{
    for (std::size_t i = 1; i < p.size(); ++i)
        if (p[i] <= p[i - 1])
            return false;
    return true;
}
} // namespace

// A sink hears the read of any file, however small, then the groups written by each write of
// the model kept; each step's messages are its own.
TEST(ConvertSteps, ReadAndWritesTellTheirProgressAndKeepTheirOwnMessages)
{
    CTempDir dir;
    // Triangle k lies in the plane x = k, so no two share an edge and the mesh is open. "Roof"
    // follows triangle 999, which gives two groups of 1000 triangles.
    std::string raw = "Walls\n";
    for (int k = 0; k < 2000; ++k)
        raw += std::to_string(k) + " 0 0 " + std::to_string(k) + " 1 0 " + std::to_string(k) +
               " 0 1\n" + (k == 999 ? "Roof\n" : "");
    WriteFileBytes(dir.Path("two.raw"), raw);
    CConvertOptions o;
    CConversionJob job;
    std::string usage;
    ASSERT_TRUE(PlanStep("meshwright", "the test", {}, {dir.Path("two.raw")}, o, job, usage))
        << usage;
    EXPECT_FALSE(o.info) << "a read alone asks for no figures";
    EXPECT_TRUE(job.output.empty());
    CSeen seen;
    CMessageLines lines;
    auto conversion = ReadStep("meshwright", o, job, lines, usage, &seen);
    ASSERT_TRUE(conversion) << usage;
    const std::vector<int> read = Percents(seen, "reading");
    ASSERT_FALSE(read.empty());
    EXPECT_TRUE(Rising(read));
    EXPECT_EQ(read.back(), 100);

    for (int write = 0; write < 2; ++write)
    {
        // Emptied so that the percents below are those of one write; the sink given to ReadStep
        // goes on hearing the writes.
        seen.said.clear();
        CConvertOptions w;
        CConversionJob out;
        ASSERT_TRUE(PlanStep("meshwright", "the test", {"--check"},
                             {dir.Path("two.raw"), dir.Path("two.stl")}, w, out, usage));
        CMessageLines written;
        // The messages go to this round's own lines. The nullptr after the write has to come
        // before the round ends, because the lines are destroyed there.
        conversion->CaptureMessages(&written);
        EXPECT_EQ(conversion->Write(w, out), 1) << "an open mesh fails --check";
        conversion->CaptureMessages(nullptr);
        // Progress is told by groups written: none, one of two, both.
        EXPECT_EQ(Percents(seen, "writing"), (std::vector<int>{0, 50, 100}));
        ASSERT_EQ(written.errors.size(), 1u);
        EXPECT_NE(written.errors[0].find("not closed"), std::string::npos) << written.errors[0];
    }
    EXPECT_TRUE(lines.errors.empty()) << "the read's lines hear nothing of the writes";
}

TEST(ConvertSteps, RefusalsGoToUsage)
{
    CTempDir dir;
    WriteFileBytes(dir.Path("one.raw"), "0 0 0 1 0 0 0 1 0\n");
    // The first two are wrong as arguments; the third is well formed but names a group that the
    // file lacks.
    const struct
    {
        std::vector<std::string> args;
        const char* said;
    } kCases[] = {
        {{"--help"}, "are not for the test"},
        {{"--scale", "nine"}, "--scale"},
        {{"--group", "Nothing*", "--color", "Red"}, "Nothing*"},
    };
    for (const auto& c : kCases)
    {
        CConvertOptions o;
        CConversionJob job;
        std::string usage;
        CMessageLines lines;
        const bool planned =
            PlanStep("meshwright", "the test", c.args, {dir.Path("one.raw")}, o, job, usage);
        // ReadStep runs only on a plan that was accepted, so a refusal may come from either step,
        // and both have to explain themselves in usage.
        const bool read = planned && ReadStep("meshwright", o, job, lines, usage) != nullptr;
        EXPECT_FALSE(read) << c.args[0];
        EXPECT_NE(usage.find(c.said), std::string::npos) << c.args[0] << ": " << usage;
    }
}

TEST(ConvertSteps, EachFormatOnceWritersFirstInTheirOrder)
{
    const std::vector<CFormatUse> uses = FormatUses();
    std::set<std::string> names;
    for (const CFormatUse& use : uses)
    {
        // insert gives false in second when the name is already in the set.
        EXPECT_TRUE(names.insert(use.name).second) << use.name << " twice";
        EXPECT_EQ(use.read, FindReaderByName(use.name) != nullptr) << use.name;
        EXPECT_EQ(use.write, FindWriterByName(use.name) != nullptr) << use.name;
    }
    const std::vector<const char*> writers = WritableFormats();
    // Stops here if the list is shorter, because the loop below indexes uses by the writers'
    // count.
    ASSERT_GE(uses.size(), writers.size());
    for (std::size_t i = 0; i < writers.size(); ++i)
        EXPECT_STREQ(uses[i].name, writers[i]);
    for (const char* name : ReadableFormats())
        EXPECT_TRUE(names.count(name)) << name;
}
