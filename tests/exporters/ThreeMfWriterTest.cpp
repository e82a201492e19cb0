#include "TestSupport.h"

#include <zip.h>

namespace
{
// The parts of a package by name, read with libzip as any consumer reads them.
std::map<std::string, std::string> Parts(const std::string& bytes)
{
    std::map<std::string, std::string> parts;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    for (zip_int64_t i = 0; zip && i < zip_get_num_entries(zip, 0); ++i)
    {
        zip_stat_t stat;
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat);
        std::string text(static_cast<std::size_t>(stat.size), '\0');
        zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, text.data(), stat.size);
        zip_fclose(file);
        parts[stat.name] = text;
    }
    if (zip)
        zip_discard(zip);
    zip_error_fini(&error);
    return parts;
}
} // namespace

// A red triangle and a blue quad sharing a corner, and an ignored group: one object per written
// group with its base material; the shared corner in each object that uses it.
TEST(ThreeMfWriter, GoldenModelPartAndThePackageParts)
{
    CRecordingModel m;
    m.SetGroup("tri", 96, 5);
    m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    m.SetGroup("quad", 3, 0);
    m.AddQuad({1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0});
    C3dGroup* ignored = m.SetGroup("ignored", 3, 0);
    m.AddTriangle({5, 5, 5}, {6, 5, 5}, {5, 6, 5});
    ignored->m_active = 0;
    const std::map<std::string, std::string> parts =
        Parts(CaptureOutput([&](FILE* f) { EXPECT_EQ(m.Write3mf(f, 2.0), 1); }));
    EXPECT_TRUE(m.m_errors.empty());
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_TRUE(MatchesGolden("3mf/two_colours_scale2.model", parts.at("3D/3dmodel.model")));
    EXPECT_NE(parts.at("_rels/.rels").find("Target=\"/3D/3dmodel.model\""), std::string::npos);
    EXPECT_NE(parts.at("[Content_Types].xml").find("Extension=\"model\""), std::string::npos);

    CRecordingModel back;
    CTextFixture in(CaptureOutput([&](FILE* f) { m.Write3mf(f, 1.0); }));
    EXPECT_EQ(back.Read3mf(in), 1);
    ASSERT_EQ(back.GroupCount(), 2);
    EXPECT_EQ(back.m_groups.GetAt(0)->m_name, "tri");
    EXPECT_EQ(back.m_groups.GetAt(0)->m_colorIndex, 96);
    EXPECT_EQ(back.m_groups.GetAt(1)->m_name, "quad");
    EXPECT_EQ(back.m_groups.GetAt(1)->m_colorIndex, 3);
    EXPECT_EQ(back.PolygonCount(), 3); // the quad as two triangles
    EXPECT_EQ(back.VertexCount(), 6);  // the shared corner merges again
}

// The model part is XML in UTF-8: a name's bytes that are not UTF-8 are taken as Latin-1, and
// its control characters, which XML cannot hold, become "_".
TEST(ThreeMfWriter, NamesAreUtf8WithoutControlCharacters)
{
    CRecordingModel m;
    m.SetGroup("W\xfcrfel\x01", 96, 5);
    m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    const std::string part =
        Parts(CaptureOutput([&](FILE* f) { EXPECT_EQ(m.Write3mf(f, 1.0), 1); }))
            .at("3D/3dmodel.model");
    EXPECT_NE(part.find("name=\"W\xc3\xbcrfel_\""), std::string::npos) << part;
    EXPECT_EQ(part.find('\xfc'), std::string::npos);
}

// The thumbnail given is a part of its own, named by the package's thumbnail relationship and
// typed; read back it is kept, and a package written from the model read is given it again.
// Bytes that are no picture make no thumbnail.
TEST(ThreeMfWriter, TheThumbnailIsThePackagesAndIsKept)
{
    CRecordingModel m;
    m.SetGroup("tri", 96, 5);
    m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR and the rest";
    m.m_writeOptions.thumbnail = &png;
    const std::string package = CaptureOutput([&](FILE* f) { EXPECT_EQ(m.Write3mf(f, 1.0), 1); });
    const std::map<std::string, std::string> parts = Parts(package);
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts.at("Metadata/preview.png"), png);
    EXPECT_NE(parts.at("_rels/.rels")
                  .find("<Relationship Target=\"/Metadata/preview.png\" Id=\"rel1\" "
                        "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/"
                        "metadata/thumbnail\"/>"),
              std::string::npos);
    EXPECT_NE(parts.at("[Content_Types].xml")
                  .find("<Default Extension=\"png\" ContentType=\"image/png\"/>"),
              std::string::npos);

    CRecordingModel back;
    CTextFixture in(package);
    EXPECT_EQ(back.Read3mf(in), 1);
    EXPECT_EQ(back.m_thumbnail.path, "Metadata/preview.png");
    EXPECT_EQ(back.m_thumbnail.mimeType, "image/png");
    EXPECT_EQ(std::string(back.m_thumbnail.bytes.begin(), back.m_thumbnail.bytes.end()), png);
    EXPECT_EQ(
        Parts(CaptureOutput([&](FILE* f) { back.Write3mf(f, 1.0); })).at("Metadata/preview.png"),
        png);

    const std::string text = "no picture";
    m.m_writeOptions.thumbnail = &text;
    EXPECT_EQ(Parts(CaptureOutput([&](FILE* f) { m.Write3mf(f, 1.0); })).size(), 3u);
}
