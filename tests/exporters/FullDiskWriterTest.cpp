#include "TestSupport.h"

#include <functional>
#include <string>

// Every writer that tests its writes reports a full disk, even for a file small enough to sit in
// the stream's buffer until the end.
TEST(TestedWriters, AFullDiskIsReported)
{
    using Writer = int (C3dModel::*)(FILE*, double);
    struct Case
    {
        const char* name;
        Writer write;
        bool withGroups;
    };
    const Case cases[] = {{"pov", &C3dModel::WritePov, true},
                          {"pov without groups", &C3dModel::WritePov, false},
                          {"inc", &C3dModel::WritePovInclude, true},
                          {"dxf", &C3dModel::WriteDxf, true},
                          {"nff", &C3dModel::WriteNff, true},
                          {"obj", &C3dModel::WriteObj, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        if (c.withGroups)
        {
            m.SetGroup("g", FindColorIndex("Red"), 0)->m_smooth = 1;
            m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        }
        m.m_modified = true;
        FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        EXPECT_EQ((m.*c.write)(full, 1.0), 0);
        std::fclose(full);
        ASSERT_EQ(m.m_errors.size(), 1u);
        EXPECT_EQ(m.m_errors[0], "Write Error: Out of Disk Space?");
        EXPECT_TRUE(m.m_modified);
        EXPECT_EQ(m.m_waitDepth, 0);
        EXPECT_TRUE(m.m_status.empty() || m.m_status.back() != "File Saved");
    }
}

TEST(TestedWriters, SmoothPatchesThatFailAreReportedToo)
{
    CRecordingModel m;
    m.SetGroup("g", FindColorIndex("Red"), 0)->m_smooth = 1;
    for (int i = 0; i < 2000; ++i) // more than a stream buffer of patches
        m.AddTriangle({0, 0, static_cast<float>(i)}, {1, 0, 0}, {0, 1, 0});
    for (int i = 0; i < m.VertexCount(); ++i)
        m.m_vertexNormals.Add(new C3dPoint(0, 0, 1));
    FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(m.WriteNff(full, 1.0), 0);
    std::fclose(full);
    EXPECT_EQ(m.m_errors, std::vector<std::string>{"Write Error: Out of Disk Space?"});
}

TEST(UntestedWriters, AlwaysReportSuccess)
{
    for (auto write : {&C3dModel::WriteAsc, &C3dModel::WritePsb})
    {
        CRecordingModel m;
        m.SetGroup("g", FindColorIndex("Red"), 0);
        m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        EXPECT_EQ((m.*write)(full, 1.0), 1);
        std::fclose(full);
        EXPECT_TRUE(m.m_errors.empty());
        EXPECT_EQ(m.m_status.back(), "File Saved");
    }
}
