#include "importers/EarClipper.h"

#include "Outlines.h"
#include "TestSupport.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace
{
// The clipper as it was: a scan from the first corner after every cut, each corner tested
// against the whole outline. Cubic, and the one the fast clipper must agree with.
std::vector<CEarTriangle> ReferenceClipEars(const std::vector<C3dPoint>& outline)
{
    std::vector<C3dPoint> points = outline;
    // Runs parallel to points and holds each one's number in the original outline, so both must
    // lose the same entry at every cut. For a square, cutting position 1 leaves {0, 2, 3}, which
    // is the last triangle reported.
    std::vector<int> index(points.size());
    for (std::size_t i = 0; i < index.size(); ++i)
        index[i] = static_cast<int>(i);
    int count = static_cast<int>(points.size());
    std::vector<CEarTriangle> triangles;
    for (;;)
    {
        if (count <= 2)
            return triangles;
        // The last three points are taken without a test. A full run on n points therefore gives n
        // - 2 triangles.
        if (count == 3)
        {
            triangles.push_back({index[0], index[1], index[2]});
            return triangles;
        }
        bool cut = false;
        for (int i = 0; i < count && !cut; ++i)
        {
            // Wraps round the end: with 5 points left and i = 4, the ear is positions 4, 0, 1 and
            // the point cut away is position 0.
            const int ib = (i + 1) % count;
            const int ic = (i + 2) % count;
            const C3dPoint corners[3] = {points[std::size_t(i)], points[std::size_t(ib)],
                                         points[std::size_t(ic)]};
            const C3dPoint sum = corners[0] + corners[1] + corners[2];
            // The centroid is worked out in float and in this order. Near an edge its rounding can
            // decide between inside and outside, so rearranging the sum may change which ears are
            // cut.
            const float third = 0.33333334f;
            const C3dPoint centroid(sum.x * third, sum.y * third, sum.z * third);
            // Tested against the points still left, not the original outline. A centroid outside
            // means the corner at ib is reflex or flat.
            if (!PointInPolygon(points.data(), count, centroid))
                continue;
            bool empty = true;
            // The ear's own corners are left out by position, not by coordinates, so a different
            // point at the same place is still tested.
            for (int q = 0; q < count && empty; ++q)
                if (q != i && q != ib && q != ic &&
                    PointInPolygon(corners, 3, points[std::size_t(q)]))
                    empty = false;
            if (!empty)
                continue;
            triangles.push_back(
                {index[std::size_t(i)], index[std::size_t(ib)], index[std::size_t(ic)]});
            points.erase(points.begin() + ib);
            index.erase(index.begin() + ib);
            --count;
            cut = true;
        }
        // A full pass without an ear ends the run, and the triangles cut so far are returned as a
        // partial result.
        if (!cut)
            return triangles;
    }
}

std::vector<CEarTriangle> Clip(const std::vector<C3dPoint>& outline)
{
    return ClipEars(outline.data(), static_cast<int>(outline.size()));
}

// Both clippers give the same triangles in the same order; else the first cut they differ in.
testing::AssertionResult SameAsReference(const std::vector<C3dPoint>& outline)
{
    const std::vector<CEarTriangle> fast = Clip(outline), slow = ReferenceClipEars(outline);
    // Runs to the longer length, so a list that is merely a prefix of the other still fails, with
    // "none" shown for the side that ran out.
    for (std::size_t i = 0; i < std::max(fast.size(), slow.size()); ++i)
    {
        if (i < fast.size() && i < slow.size() && fast[i] == slow[i])
            continue;
        auto show = [&](const std::vector<CEarTriangle>& t)
        {
            return i < t.size() ? std::to_string(t[i][0]) + " " + std::to_string(t[i][1]) + " " +
                                      std::to_string(t[i][2])
                                : std::string("none");
        };
        return testing::AssertionFailure()
               << "cut " << i << ": " << show(fast) << " instead of " << show(slow);
    }
    return testing::AssertionSuccess();
}

// Twice the signed area in the z = 0 plane.
double Area2(const C3dPoint& a, const C3dPoint& b, const C3dPoint& c)
{
    // Positive for counterclockwise corners: (0,0), (1,0), (1,1) give 1, twice the area of 0.5.
    // The casts make the subtractions run in double. z is ignored, so the result holds only for
    // outlines parallel to that plane.
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y);
}

// Shoelace sum with the same sign and factor of two as Area2, so the two can be compared directly.
// A counterclockwise unit square gives 2.
double OutlineArea2(const std::vector<C3dPoint>& outline)
{
    double area = 0;
    for (std::size_t i = 0; i < outline.size(); ++i)
    {
        const C3dPoint& p = outline[i];
        const C3dPoint& q = outline[(i + 1) % outline.size()];
        area += double(p.x) * q.y - double(q.x) * p.y;
    }
    return area;
}

// Random outlines that are simple: star shapes, combs, spirals, with or without points on
// straight runs, some turned out of the z = 0 plane.
std::vector<C3dPoint> RandomOutline(std::mt19937& random, int shape, int size)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<C3dPoint> outline;
    const double pi = 3.141592653589793;
    switch (shape % 4)
    {
    case 0: // star: random radii at increasing angles
    {
        std::vector<double> angles;
        for (int i = 0; i < size; ++i)
            angles.push_back(unit(random) * 2 * pi);
        // Neighbours in the outline must be neighbours in angle; unsorted, the edges would cross
        // at random.
        std::sort(angles.begin(), angles.end());
        for (double a : angles)
        {
            const double r = 1 + 9 * unit(random);
            outline.push_back({float(r * std::cos(a)), float(r * std::sin(a)), 0.0f});
        }
        break;
    }
    case 1: // comb: teeth of random depth along a straight back
    {
        // Each tooth adds four points and the back three more, so size 20 gives 5 teeth and 23
        // points. This outline runs clockwise, while the notched rectangle runs counterclockwise,
        // so both windings are tried.
        const int teeth = std::max(1, size / 4);
        for (int i = 0; i < teeth; ++i)
        {
            const float depth = float(1 + 5 * unit(random));
            outline.push_back({float(2 * i), 0.0f, 0.0f});
            outline.push_back({float(2 * i), depth, 0.0f});
            outline.push_back({float(2 * i + 1), depth, 0.0f});
            outline.push_back({float(2 * i + 1), 0.0f, 0.0f});
        }
        outline.push_back({float(2 * teeth), 0.0f, 0.0f});
        outline.push_back({float(2 * teeth), -1.0f, 0.0f});
        outline.push_back({0.0f, -1.0f, 0.0f});
        break;
    }
    case 2: // spiral band
    {
        // At least 3, which also keeps the divisor half - 1 above zero.
        const int half = std::max(3, size / 2);
        const double turns = 1 + 2 * unit(random);
        for (int i = 0; i < half; ++i)
        {
            const double t = turns * 2 * pi * i / (half - 1);
            // The radius grows by 2 pi, about 6.28, per turn and the band is 1.5 wide, which
            // leaves about 4.78 between one turn of the curve and the next.
            const double r = 2 + t;
            outline.push_back({float(r * std::cos(t)), float(r * std::sin(t)), 0.0f});
        }
        for (int i = half - 1; i >= 0; --i)
        {
            const double t = turns * 2 * pi * i / (half - 1);
            const double r = 2 + t + 1.5;
            outline.push_back({float(r * std::cos(t)), float(r * std::sin(t)), 0.0f});
        }
        break;
    }
    default: // rectangle with points on its sides, and a notch
    {
        const int side = std::max(1, size / 4);
        for (int i = 0; i < side; ++i)
            outline.push_back({float(i), 0.0f, 0.0f});
        outline.push_back({float(side), 0.0f, 0.0f});
        outline.push_back({float(side), float(side), 0.0f});
        // Pulls the top edge in to the middle. The cast comes before the division, so a side of 5
        // gives 2.5 and not 2.
        outline.push_back({float(side) / 2, float(side) / 2, 0.0f});
        // Stops at 1, since the origin is already the first point.
        for (int i = side; i > 0; --i)
            outline.push_back({0.0f, float(i), 0.0f});
        break;
    }
    }
    if (shape % 4 == 1) // off the straight runs, where the float sum is rounding's to decide
        for (C3dPoint& p : outline)
            p = {p.x + float(1e-3 * unit(random)), p.y + float(1e-3 * unit(random)), p.z};
    if (shape % 3 == 1) // the same outline in a tilted plane
    {
        // 0.36 + 0.64 = 1, so this is a rotation about the x axis that keeps lengths: y = 5
        // becomes y = 3, z = 4.
        const float c = 0.6f, s = 0.8f;
        for (C3dPoint& p : outline)
            p = {p.x, p.y * c, p.y * s};
    }
    return outline;
}
} // namespace

TEST(EarClipper, AgreesWithTheReferenceOnRandomOutlines)
{
    // One generator serves all rounds, so an extra draw in any shape changes every outline after
    // it. The distribution's results may also differ between standard libraries.
    std::mt19937 random(15);
    for (int round = 0; round < 400; ++round)
    {
        // Sizes run from 4 to 100. The round also picks the shape (modulo 4) and the tilt (modulo
        // 3), so the pairings repeat every 12 rounds.
        const int size = 4 + round % 97;
        const std::vector<C3dPoint> outline = RandomOutline(random, round, size);
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(outline.size()) +
                     " points");
        ASSERT_TRUE(SameAsReference(outline));
    }
}

TEST(EarClipper, AgreesWithTheReferenceOnEveryCorpusFace)
{
    const std::string dir = CorpusPath("obj");
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "no corpus folder " << dir;
    int faces = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
    {
        if (entry.path().extension() != ".obj")
            continue;
        std::ifstream in(entry.path());
        std::vector<C3dPoint> vertices;
        std::string line;
        while (std::getline(in, line))
        {
            std::istringstream words(line);
            std::string key;
            words >> key;
            if (key == "v")
            {
                C3dPoint p;
                words >> p.x >> p.y >> p.z;
                vertices.push_back(p);
            }
            else if (key == "f")
            {
                std::vector<C3dPoint> outline;
                std::string corner;
                while (words >> corner)
                {
                    const long number = std::strtol(corner.c_str(), nullptr, 10);
                    // strtol stops at the slash, so "7/2/3" reads as 7 and becomes index 6. A
                    // negative number counts back from the vertices read so far: -1 after 8
                    // vertices is index 7. That is why faces are resolved while reading. A 0
                    // becomes -1 and is dropped below.
                    const long at = number < 0 ? long(vertices.size()) + number : number - 1;
                    if (at >= 0 && at < long(vertices.size()))
                        outline.push_back(vertices[std::size_t(at)]);
                }
                // With three points or fewer there is no choice of ear to compare.
                if (outline.size() < 4)
                    continue;
                ++faces;
                SCOPED_TRACE(entry.path().filename().string() + ": " + line.substr(0, 60));
                ASSERT_TRUE(SameAsReference(outline));
            }
        }
    }
    // A folder that exists but yields no face to compare fails here instead of passing unnoticed.
    EXPECT_GT(faces, 0);
}

TEST(EarClipper, PointInPolygonByWindingAngle)
{
    const C3dPoint square[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    EXPECT_TRUE(PointInPolygon(square, 4, {0.5f, 0.5f, 0.0f}));
    EXPECT_FALSE(PointInPolygon(square, 4, {1.5f, 0.5f, 0.0f}));
    EXPECT_FALSE(PointInPolygon(square, 4, {0, 0, 0})); // a corner is not inside
}

TEST(EarClipper, SmallAndDegenerateOutlines)
{
    const C3dPoint a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0);
    const struct
    {
        const char* name;
        std::vector<C3dPoint> outline;
        std::vector<CEarTriangle> triangles;
    } kCases[] = {
        {"nothing", {}, {}},
        {"two points", {a, b}, {}},
        {"a triangle as it stands", {a, b, c}, {{0, 1, 2}}},
        {"square from the first corner", {a, b, c, d}, {{0, 1, 2}, {0, 2, 3}}},
        {"points on one line have no ear", {a, b, {2, 0, 0}, {3, 0, 0}}, {}},
        // The reflex corner (1, 1) is passed over.
        {"L shape",
         {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}},
         {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}}},
        {"a figure eight stops",
         {a, c, b, d, {-1, 0.5f, 0}},
         ReferenceClipEars({a, c, b, d, {-1, 0.5f, 0}})},
    };
    for (const auto& t : kCases)
    {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(Clip(t.outline), t.triangles);
    }
}

TEST(EarClipper, LargeCShapesFillCompletely)
{
    // The reference takes seconds here already: it is compared on the smaller one only.
    const std::vector<C3dPoint> small = CShapeOutline(300);
    EXPECT_TRUE(SameAsReference(small));
    for (int size : {1000, 5000, 50000})
    {
        SCOPED_TRACE(size);
        const std::vector<C3dPoint> outline = CShapeOutline(size);
        const std::vector<CEarTriangle> triangles = Clip(outline);
        // A clipper that gets stuck returns fewer triangles; 1000 points must give 998. The areas
        // are summed only once this holds.
        ASSERT_EQ(triangles.size(), std::size_t(size - 2));
        // The triangles cover the outline once. Only slivers stick out: rounded to floats, the
        // points of the finest arc zigzag, and centroids rounded to floats fall on either side.
        const double whole = OutlineArea2(outline);
        double sum = 0, unsigned_sum = 0;
        for (const CEarTriangle& t : triangles)
        {
            const double area = Area2(outline[std::size_t(t[0])], outline[std::size_t(t[1])],
                                      outline[std::size_t(t[2])]);
            sum += area;
            unsigned_sum += std::fabs(area);
        }
        // The signed areas of a complete run add up to the outline's area even if some triangles
        // are flipped, so the tolerance can be tight.
        EXPECT_NEAR(sum, whole, std::fabs(whole) * 1e-9);
        // Flipped triangles show here: areas 5 and -1 add up to 4 signed but 6 unsigned. The wider
        // tolerance leaves room for the slivers.
        EXPECT_NEAR(unsigned_sum, std::fabs(whole), std::fabs(whole) * 1e-4);
    }
}

// Corners equal to the one before them (edges of no length, the closing one too) are dropped
// before clipping: a square whose corners each repeat 4,000 times is the square's two
// triangles, naming the first of each run, and took seconds when every repeat was tested.
TEST(EarClipper, RepeatedCornersAreDroppedFirst)
{
    const C3dPoint square[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    std::vector<C3dPoint> outline;
    for (const C3dPoint& corner : square)
        outline.insert(outline.end(), 4000, corner);
    EXPECT_EQ(Clip(outline), (std::vector<CEarTriangle>{{0, 4000, 8000}, {0, 8000, 12000}}));

    // Repeats around the closing edge and within an L, whose reflex corner is passed over.
    const std::vector<C3dPoint> l = {{0, 0, 0}, {0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 1, 0},
                                     {1, 1, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 0}};
    EXPECT_EQ(Clip(l), (std::vector<CEarTriangle>{{0, 2, 3}, {0, 3, 5}, {0, 5, 6}, {0, 6, 7}}));
}
