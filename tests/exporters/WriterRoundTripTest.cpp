/*
 * Reads a RAW text into a model, writes it as DXF, NFF and OBJ, and checks that each output still
 * holds the same triangles in the same order. The expected values come from parsing kRaw here, so
 * they do not depend on the program's own reader. Each format has a small parser that reduces its
 * text to nine numbers a triangle. These parsers understand just the layout the test expects, not
 * the formats in general.
 */
#include "TestSupport.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Triangle = std::array<double, 9>;

// Centred on the origin already (every axis spans -2 to 2), so reading changes nothing but the
// stored scale, which the writers multiply back in.
const char* const kRaw = "Hull\n"
                         "2 0 0 0 2 0 0 0 2\n"
                         "0 2 0 -2 0 0 0 0 2\n"
                         "-2 0 0 0 -2 0 0 0 2\n"
                         "0 -2 0 2 0 0 0 0 2\n"
                         "0 2 0 2 0 0 0 0 -2\n"
                         "-2 0 0 0 2 0 0 0 -2\n"
                         "0 -2 0 -2 0 0 0 0 -2\n"
                         "2 0 0 0 -2 0 0 0 -2\n"
                         "Inner\n"
                         "0.123457 -1.5 0.7 1.25 0.333333 -0.875 -0.0625 1.9 0.01\n"
                         "1.25 0.333333 -0.875 -0.0625 1.9 0.01 -1.111 -1.222 -1.333\n";

// A group name fails at the first extraction, so n stays 0 and the line is dropped. Only full
// lines of nine numbers count: eight under "Hull" and two under "Inner".
std::vector<Triangle> RawTriangles()
{
    std::vector<Triangle> triangles;
    std::istringstream in(kRaw);
    std::string line;
    while (std::getline(in, line))
    {
        Triangle t;
        std::istringstream fields(line);
        int n = 0;
        while (n < 9 && fields >> t[n])
            ++n;
        if (n == 9)
            triangles.push_back(t);
    }
    return triangles;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Stops at the first field that is not a number and returns what came before it.
std::vector<double> Numbers(const std::string& line)
{
    std::vector<double> values;
    std::istringstream in(line);
    double v;
    while (in >> v)
        values.push_back(v);
    return values;
}

// 3DFACE entities: the first three corners (group codes 10 to 32).
std::vector<Triangle> ParseDxf(const std::string& text)
{
    std::vector<Triangle> triangles;
    const std::vector<std::string> lines = Lines(text);
    // DXF is pairs of lines, a group code and its value. Stepping by two keeps the loop on the
    // codes, so a value that happens to be "0" is not taken for one.
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2)
    {
        if (lines[i] != "0" || lines[i + 1] != "3DFACE")
            continue;
        Triangle t{};
        // The next code 0 starts another entity and so ends this one.
        for (std::size_t j = i + 2; j + 1 < lines.size() && lines[j] != "0"; j += 2)
        {
            const int code = std::atoi(lines[j].c_str());
            // The tens digit is the axis and the units digit the corner: code 21 is y of the
            // second corner, stored at 1 * 3 + 2 - 1 = 4. The fourth corner's 13, 23 and 33 fail
            // the test above.
            if (code >= 10 && code <= 32 && code % 10 <= 2)
                t[(code % 10) * 3 + code / 10 - 1] = std::atof(lines[j + 1].c_str());
        }
        triangles.push_back(t);
    }
    return triangles;
}

// "p 3" and "pp 3" records; a patch line starts with its point.
std::vector<Triangle> ParseNff(const std::string& text)
{
    std::vector<Triangle> triangles;
    const std::vector<std::string> lines = Lines(text);
    for (std::size_t i = 0; i + 3 < lines.size(); ++i)
    {
        if (lines[i] != "p 3" && lines[i] != "pp 3")
            continue;
        Triangle t{};
        for (int k = 0; k < 3; ++k)
        {
            // A patch line has six numbers, the point and then its normal; the loop below takes
            // the first three. The size check reports a malformed line, and the loop's own bound
            // keeps it from reading past a short one.
            const std::vector<double> v = Numbers(lines[i + 1 + k]);
            EXPECT_EQ(v.size(), lines[i] == "pp 3" ? 6u : 3u) << lines[i + 1 + k];
            for (int a = 0; a < 3 && a < static_cast<int>(v.size()); ++a)
                t[k * 3 + a] = v[a];
        }
        triangles.push_back(t);
    }
    return triangles;
}

// "v" lines and "f" lines by 1-based index, polygons fanned around their first corner.
std::vector<Triangle> ParseObj(const std::string& text)
{
    std::vector<std::vector<double>> vertices;
    std::vector<Triangle> triangles;
    for (const std::string& line : Lines(text))
    {
        // The space in the prefix keeps "vn" and "vt" lines out, which would otherwise shift the
        // indices. Vertices must come before the faces that use them.
        if (line.rfind("v ", 0) == 0)
            vertices.push_back(Numbers(line.substr(2)));
        else if (line.rfind("f ", 0) == 0)
        {
            // Works for plain indices only: at a slash Numbers would stop, leaving one index and
            // no triangle.
            std::vector<double> index = Numbers(line.substr(2));
            // "f 1 2 3 4" gives the corners (1,2,3) and then (1,3,4).
            for (std::size_t k = 2; k < index.size(); ++k)
            {
                Triangle t{};
                const std::size_t corners[3] = {0, k - 1, k};
                for (int c = 0; c < 3; ++c)
                {
                    // An index of 0 wraps to the largest size_t, so it fails the check below like
                    // one that is too high, and the loop condition keeps it from being read.
                    const std::size_t i = static_cast<std::size_t>(index[corners[c]]) - 1;
                    EXPECT_LT(i, vertices.size());
                    for (int a = 0; a < 3 && i < vertices.size(); ++a)
                        t[c * 3 + a] = vertices[i][a];
                }
                triangles.push_back(t);
            }
        }
    }
    return triangles;
}
} // namespace

TEST(WriterRoundTrip, RawThroughEachWriterKeepsEveryTriangle)
{
    using Writer = int (CRecordingModel::*)(FILE*, double);
    struct Case
    {
        const char* name;
        Writer write;
        std::vector<Triangle> (*parse)(const std::string&);
        double tolerance; // the last printed digit plus float rounding
    };
    const Case cases[] = {{"dxf", &CRecordingModel::WriteDxf, ParseDxf, 2e-6},
                          {"nff", &CRecordingModel::WriteNff, ParseNff, 2e-6},
                          {"obj", &CRecordingModel::WriteObj, ParseObj, 2e-5}};
    const std::vector<Triangle> expected = RawTriangles();
    ASSERT_EQ(expected.size(), 10u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        CTextFixture raw(kRaw);
        ASSERT_EQ(m.ReadRaw(raw), 1);
        // Only the first group is made smooth, so the NFF text can hold both kinds of record that
        // ParseNff accepts.
        m.m_groups.GetAt(0)->m_smooth = 1; // patches in NFF
        const std::string text =
            CaptureOutput([&](FILE* f) { EXPECT_EQ((m.*c.write)(f, m.m_outputScale), 1); });
        if (c.write == &CRecordingModel::WriteNff)
        {
            // Without this the test could pass on plain polygons alone and leave the patch form
            // untried.
            EXPECT_NE(text.find("pp 3\n"), std::string::npos);
        }
        const std::vector<Triangle> got = c.parse(text);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the same t.
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t t = 0; t < got.size(); ++t)
            for (int k = 0; k < 9; ++k)
                EXPECT_NEAR(got[t][k], expected[t][k], c.tolerance)
                    << "triangle " << t << " value " << k;
        EXPECT_TRUE(m.m_errors.empty());
    }
}
