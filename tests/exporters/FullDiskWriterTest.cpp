/*
 * Points the writers at /dev/full, a Linux device that opens normally but fails writes with
 * ENOSPC, and checks that the failure is reported. The model writers must return 0, record one
 * disk error and not announce a saved file. The last test drives CWriteSink directly, to show at
 * which call a failure surfaces and that it sticks.
 */
#include "TestSupport.h"
#include "exporters/WriteSink.h"

#include <cerrno>
#include <functional>
#include <string>

// Every writer reports a full disk, even for a file small enough to sit in the stream's buffer
// until the end.
TEST(Writers, AFullDiskIsReported)
{
    using Writer = int (CRecordingModel::*)(FILE*, double);
    struct Case
    {
        const char* name;
        Writer write;
        bool withGroups;
    };
    const Case cases[] = {{"pov", &CRecordingModel::WritePov, true},
                          {"pov without groups", &CRecordingModel::WritePov, false},
                          {"inc", &CRecordingModel::WritePovInclude, true},
                          {"dxf", &CRecordingModel::WriteDxf, true},
                          {"nff", &CRecordingModel::WriteNff, true},
                          {"obj", &CRecordingModel::WriteObj, true},
                          {"raw", &CRecordingModel::WriteRaw, true},
                          {"tpo", &CRecordingModel::WriteTpoly, true},
                          {"asc", &CRecordingModel::WriteAsc, true},
                          {"psb", &CRecordingModel::WritePsb, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        if (c.withGroups)
        {
            m.SetGroup("g", FindColorIndex("Red"), 0)->m_smooth = 1;
            m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        }
        // Set beforehand so that the check below shows a failed write does not clear it.
        m.m_modified = true;
        FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        // The inner parentheses are needed, since a call binds tighter than .* does.
        EXPECT_EQ((m.*c.write)(full, 1.0), 0);
        std::fclose(full);
        ASSERT_EQ(m.m_errors.size(), 1u);
        EXPECT_EQ(m.m_errors[0], "Write Error: Out of Disk Space?");
        EXPECT_TRUE(m.m_modified);
        EXPECT_EQ(m.m_waitDepth, 0);
        EXPECT_TRUE(m.m_status.empty() || m.m_status.back() != "File Saved");
    }
}

TEST(Writers, SmoothPatchesThatFailAreReportedToo)
{
    CRecordingModel m;
    m.SetGroup("g", FindColorIndex("Red"), 0)->m_smooth = 1;
    for (int i = 0; i < 2000; ++i) // more than a stream buffer of patches
        m.AddTriangle({0, 0, static_cast<float>(i)}, {1, 0, 0}, {0, 1, 0});
    // One normal per vertex, filled in by hand, since nothing here calculates them for the smooth
    // group.
    for (int i = 0; i < m.VertexCount(); ++i)
        m.m_vertexNormals.Add(new C3dPoint(0, 0, 1));
    FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(m.WriteNff(full, 1.0), 0);
    std::fclose(full);
    // However many patches fail, the error is recorded once.
    EXPECT_EQ(m.m_errors, std::vector<std::string>{"Write Error: Out of Disk Space?"});
}

TEST(WriteSink, KeepsTheFirstFailureAndItsReason)
{
    // A failure the stream noted earlier, with nothing left in its buffer, still counts.
    FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    const std::string big(64 * 1024, 'x');
    std::fwrite(big.data(), 1, big.size(), full);
    std::fflush(full);
    CWriteSink out(full);
    // A new sink starts out good even on a stream that has already failed; Flush is where the old
    // error is noticed.
    EXPECT_TRUE(out.Ok());
    EXPECT_FALSE(out.Flush());
    out.Text("after the failure: nothing");
    EXPECT_FALSE(out.Close());
    EXPECT_FALSE(out.Ok());

    FILE* fresh = std::fopen("/dev/full", "w");
    ASSERT_NE(fresh, nullptr);
    CWriteSink direct(fresh);
    // One byte does not fill a buffer, so Flush is the call that reaches the device and has to
    // keep ENOSPC as the reason.
    direct.Text("x");
    EXPECT_FALSE(direct.Flush());
    EXPECT_EQ(direct.Error(), ENOSPC);
    EXPECT_FALSE(direct.Close());
}
