#include "model/MeshSimplify.h"

#include "model/MeshEdit.h"
#include "model/MeshTopology.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <exception>
#include <meshoptimizer.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
struct CGroupWork
{
    C3dGroup* group = nullptr;
    std::vector<unsigned> indices;            // three per triangle, 0-based
    std::size_t target = 0;                   // indices to keep
    double error = 0;                         // the error made, in the model's coordinates
    std::size_t folds = 0;                    // triangles of folds dropped
    std::vector<std::vector<unsigned>> slabs; // the pieces simplified side by side
    std::vector<double> slabErrors;
};

// A large group is cut into slabs of about this many triangles across its longest side, the
// slabs simplified side by side with their cut edges kept, then the whole once more.
constexpr std::size_t kSlabTriangles = 100000;
constexpr std::size_t kMostSlabs = 8;

// Simplifies the triangles `indices` (into `positions`) to `target` indices on a copy of the
// vertices they name; the error made, in the model's coordinates.
double SimplifyPiece(std::vector<unsigned>& indices, const std::vector<float>& positions,
                     std::size_t target, float bound, unsigned options)
{
    if (target >= indices.size())
        return 0; // as few already
    std::vector<unsigned> local(positions.size() / 3, ~0u);
    std::vector<unsigned> global;
    std::vector<float> own;
    for (unsigned& index : indices)
    {
        unsigned& to = local[index];
        if (to == ~0u)
        {
            to = static_cast<unsigned>(global.size());
            global.push_back(index);
            own.insert(own.end(), positions.begin() + 3 * static_cast<std::ptrdiff_t>(index),
                       positions.begin() + 3 * static_cast<std::ptrdiff_t>(index) + 3);
        }
        index = to;
    }
    local = {};
    std::vector<unsigned> kept(indices.size());
    float error = 0;
    const std::size_t count =
        meshopt_simplify(kept.data(), indices.data(), indices.size(), own.data(), global.size(),
                         sizeof(float) * 3, target, bound, options, &error);
    kept.resize(count);
    for (unsigned& index : kept)
        index = global[index];
    indices.swap(kept);
    return static_cast<double>(error) *
           meshopt_simplifyScale(own.data(), global.size(), sizeof(float) * 3);
}

// Cuts the triangles into `count` slabs of about as many triangles each across the longest
// side of their box, by their centres.
std::vector<std::vector<unsigned>> Slabs(const std::vector<unsigned>& indices,
                                         const std::vector<float>& positions, std::size_t count)
{
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const unsigned index : indices)
        for (int a = 0; a < 3; ++a)
        {
            lo[a] = std::min(lo[a], positions[3 * index + static_cast<unsigned>(a)]);
            hi[a] = std::max(hi[a], positions[3 * index + static_cast<unsigned>(a)]);
        }
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (hi[a] - lo[a] > hi[axis] - lo[axis])
            axis = a;
    constexpr std::size_t kBins = 4096;
    const double width = std::max(1e-30, static_cast<double>(hi[axis]) - lo[axis]);
    const std::size_t triangles = indices.size() / 3;
    std::vector<unsigned> bin(triangles);
    std::vector<std::size_t> filled(kBins, 0);
    for (std::size_t t = 0; t < triangles; ++t)
    {
        double centre = 0;
        for (std::size_t k = 0; k < 3; ++k)
            centre += positions[3 * indices[3 * t + k] + static_cast<unsigned>(axis)];
        const double at = (centre / 3 - lo[axis]) / width * kBins;
        bin[t] = static_cast<unsigned>(std::clamp(at, 0.0, static_cast<double>(kBins - 1)));
        ++filled[bin[t]];
    }
    // Each bin's slab: the running count's share of the whole.
    std::vector<std::size_t> slabOf(kBins);
    for (std::size_t b = 0, before = 0; b < kBins; before += filled[b++])
        slabOf[b] = std::min(count - 1, (before + filled[b] / 2) * count / triangles);
    std::vector<std::vector<unsigned>> slabs(count);
    for (std::size_t t = 0; t < triangles; ++t)
    {
        std::vector<unsigned>& slab = slabs[slabOf[bin[t]]];
        slab.insert(slab.end(), indices.begin() + 3 * static_cast<std::ptrdiff_t>(t),
                    indices.begin() + 3 * static_cast<std::ptrdiff_t>(t) + 3);
    }
    return slabs;
}

// Runs task(i) for i in [0, count) on up to `threads` threads. What a task throws (memory
// that ran out) stops the others' next tasks and is thrown again here, once all have ended.
template <typename Task> void SideBySide(std::size_t count, std::size_t threads, Task task)
{
    std::atomic<std::size_t> next{0};
    std::mutex guard;
    std::exception_ptr failure;
    auto work = [&]
    {
        try
        {
            for (std::size_t i; (i = next++) < count;)
                task(i);
        }
        catch (...)
        {
            next = count;
            const std::lock_guard lock(guard);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    try
    {
        for (std::size_t t = 1; t < std::min(threads, count); ++t)
            pool.emplace_back(work);
    }
    catch (const std::system_error&)
    {
        // No more threads: those there take what is left.
    }
    work();
    for (std::thread& t : pool)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

// The simplifier can leave two triangles folded onto one another, the same corners turned
// opposite ways: a fin of no volume whose edges three or four triangles share. Both go; of
// triangles repeated the same way, the first stays.
std::size_t DropFolds(std::vector<unsigned>& indices)
{
    struct CKey
    {
        unsigned sorted[3];
        bool turned; // the sorted corners run the other way round
        std::size_t triangle;
    };
    std::vector<CKey> keys(indices.size() / 3);
    for (std::size_t t = 0; t < keys.size(); ++t)
    {
        unsigned a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
        // Rotated so that the least corner leads, keeping the turn; then the other two ordered.
        while (a > b || a > c)
        {
            const unsigned first = a;
            a = b;
            b = c;
            c = first;
        }
        keys[t] = {{a, std::min(b, c), std::max(b, c)}, b > c, t};
    }
    std::sort(keys.begin(), keys.end(),
              [](const CKey& x, const CKey& y)
              {
                  return std::lexicographical_compare(x.sorted, x.sorted + 3, y.sorted,
                                                      y.sorted + 3) ||
                         (std::equal(x.sorted, x.sorted + 3, y.sorted) && x.triangle < y.triangle);
              });
    std::vector<char> drop(keys.size(), 0);
    for (std::size_t i = 0; i < keys.size();)
    {
        std::size_t j = i;
        int ways[2] = {0, 0};
        while (j < keys.size() && std::equal(keys[i].sorted, keys[i].sorted + 3, keys[j].sorted))
            ++ways[keys[j++].turned];
        // One each way cancels out; beyond that, repeats go and one of the remaining way stays.
        const bool keepOne = ways[0] != ways[1];
        bool kept = false;
        for (std::size_t k = i; k < j; ++k)
        {
            const bool majority = ways[keys[k].turned] > ways[!keys[k].turned];
            if (keepOne && majority && !kept)
                kept = true;
            else if (j - i > 1)
                drop[keys[k].triangle] = 1;
        }
        i = j;
    }
    std::size_t out = 0, dropped = 0;
    for (std::size_t t = 0; t < drop.size(); ++t)
    {
        if (drop[t])
        {
            ++dropped;
            continue;
        }
        std::copy_n(indices.begin() + static_cast<std::ptrdiff_t>(3 * t), 3,
                    indices.begin() + static_cast<std::ptrdiff_t>(3 * out++));
    }
    indices.resize(3 * out);
    return dropped;
}
// The simplifier can also pinch off a small closed pocket (four triangles of a tetrahedron)
// that hangs on the surface by one edge, which four triangles then share. The faces beyond
// such an edge are parted into the sheets that edges of two faces join; of the sheets that
// meet there, those of a few faces go and the largest stays. How many triangles went.
std::size_t DropPockets(std::vector<unsigned>& indices, int vertices)
{
    constexpr std::size_t kPocketFaces = 16;
    std::vector<CFaceCorners> faces(indices.size() / 3);
    for (std::size_t t = 0; t < faces.size(); ++t)
    {
        faces[t].count = 3;
        for (int k = 0; k < 3; ++k)
            faces[t].vertex[k] = static_cast<int>(indices[3 * t + static_cast<std::size_t>(k)]);
    }
    const CEdgeTable edges(faces, vertices);
    bool pinched = false;
    for (int e = 0; e < edges.EdgeCount() && !pinched; ++e)
        pinched = edges.Uses(e) > 2;
    if (!pinched)
        return 0;
    // Sheets: faces joined across edges of two.
    std::vector<int> sheet(faces.size(), -1);
    std::vector<std::size_t> size;
    std::vector<int> queue;
    for (std::size_t seed = 0; seed < faces.size(); ++seed)
    {
        if (sheet[seed] >= 0)
            continue;
        const int id = static_cast<int>(size.size());
        queue.assign(1, static_cast<int>(seed));
        sheet[seed] = id;
        for (std::size_t q = 0; q < queue.size(); ++q)
            for (int k = 0; k < 3; ++k)
            {
                const int e = edges.EdgeOfSide(edges.FirstSide(queue[q]) + k);
                if (edges.Uses(e) != 2)
                    continue;
                for (int i = 0; i < 2; ++i)
                    if (const int g = edges.FaceOfUse(e, i); sheet[static_cast<std::size_t>(g)] < 0)
                    {
                        sheet[static_cast<std::size_t>(g)] = id;
                        queue.push_back(g);
                    }
            }
        size.push_back(queue.size());
    }
    std::vector<char> dropSheet(size.size(), 0);
    for (int e = 0; e < edges.EdgeCount(); ++e)
    {
        if (edges.Uses(e) <= 2)
            continue;
        int largest = -1;
        for (int i = 0; i < edges.Uses(e); ++i)
        {
            const int id = sheet[static_cast<std::size_t>(edges.FaceOfUse(e, i))];
            if (largest < 0 ||
                size[static_cast<std::size_t>(id)] > size[static_cast<std::size_t>(largest)])
                largest = id;
        }
        for (int i = 0; i < edges.Uses(e); ++i)
        {
            const int id = sheet[static_cast<std::size_t>(edges.FaceOfUse(e, i))];
            if (id != largest && size[static_cast<std::size_t>(id)] <= kPocketFaces)
                dropSheet[static_cast<std::size_t>(id)] = 1;
        }
    }
    std::size_t out = 0;
    for (std::size_t t = 0; t < faces.size(); ++t)
        if (!dropSheet[static_cast<std::size_t>(sheet[t])])
            std::copy_n(indices.begin() + static_cast<std::ptrdiff_t>(3 * t), 3,
                        indices.begin() + static_cast<std::ptrdiff_t>(3 * out++));
    const std::size_t dropped = faces.size() - out;
    indices.resize(3 * out);
    return dropped;
}
} // namespace

CSimplifyReport SimplifyMesh(C3dModel& model, const CSimplifyOptions& options)
{
    CSimplifyReport report;
    model.StatusMessage("Simplifying Polygons");
    model.BeginWait();
    std::vector<CGroupWork> work;
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
    {
        C3dGroup* group = model.m_groups.GetAt(g);
        if (!group || !group->m_active || group->m_polygons.GetSize() == 0)
            continue;
        CGroupWork& w = work.emplace_back();
        w.group = group;
        group->m_polygons.ForEach(
            [&](const C3dPolygon& polygon)
            {
                const CFaceCorners face = FaceCornersOf(model, polygon);
                for (int k = 1; k + 1 < face.count; ++k)
                    w.indices.insert(w.indices.end(), {static_cast<unsigned>(face.vertex[0]),
                                                       static_cast<unsigned>(face.vertex[k]),
                                                       static_cast<unsigned>(face.vertex[k + 1])});
            });
        report.before += static_cast<long long>(w.indices.size() / 3);
    }
    const int n = model.m_vertices.GetSize();
    std::vector<float> positions(static_cast<std::size_t>(n) * 3);
    model.m_vertices.ForEach(
        [&, at = std::size_t{0}](const C3dVertex& v) mutable
        {
            positions[at++] = v.x;
            positions[at++] = v.y;
            positions[at++] = v.z;
        });
    const double ratio =
        options.targetTriangles > 0 && report.before > 0
            ? std::min(1.0, static_cast<double>(options.targetTriangles) / report.before)
            : options.ratio;
    for (CGroupWork& w : work)
        w.target = static_cast<std::size_t>(std::llround(ratio * (w.indices.size() / 3))) * 3;
    const float bound = options.error > 0 ? static_cast<float>(options.error) : FLT_MAX;
    const double extent = n > 0
                              ? meshopt_simplifyScale(positions.data(), static_cast<std::size_t>(n),
                                                      sizeof(float) * 3)
                              : 0;
    // Groups that meet keep their shared border, so that no crack opens between them.
    const unsigned lock = work.size() > 1 ? meshopt_SimplifyLockBorder : 0;
    const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
    // A large group is simplified in slabs first, where no error bound is asked for (the
    // slabs' errors add up).
    struct CPiece
    {
        CGroupWork* work;
        std::size_t slab;
    };
    std::vector<CPiece> pieces;
    for (CGroupWork& w : work)
    {
        const std::size_t count =
            options.error > 0
                ? 1
                : std::min({kMostSlabs, threads, w.indices.size() / 3 / kSlabTriangles});
        if (count < 2)
            continue;
        w.slabs = Slabs(w.indices, positions, count);
        w.slabErrors.assign(count, 0);
        for (std::size_t k = 0; k < count; ++k)
            pieces.push_back({&w, k});
    }
    SideBySide(pieces.size(), threads,
               [&](std::size_t i)
               {
                   CGroupWork& w = *pieces[i].work;
                   std::vector<unsigned>& slab = w.slabs[pieces[i].slab];
                   // A tenth more than the share: the pass across the cuts takes the rest.
                   const auto target = static_cast<std::size_t>(std::llround(
                                           1.1 * ratio * static_cast<double>(slab.size() / 3))) *
                                       3;
                   w.slabErrors[pieces[i].slab] =
                       SimplifyPiece(slab, positions, target, bound, meshopt_SimplifyLockBorder);
               });
    // Each group whole, its slabs put together, simplified across the cuts. Where dropping the
    // folds takes it short of the target, once more from the same triangles to a target as
    // much higher.
    SideBySide(work.size(), threads,
               [&](std::size_t i)
               {
                   CGroupWork& w = work[i];
                   double slabs = 0;
                   if (!w.slabs.empty())
                   {
                       w.indices.clear();
                       for (const std::vector<unsigned>& slab : w.slabs)
                           w.indices.insert(w.indices.end(), slab.begin(), slab.end());
                       w.slabs = {};
                       slabs = *std::max_element(w.slabErrors.begin(), w.slabErrors.end());
                   }
                   const std::vector<unsigned> input = w.indices;
                   w.error = SimplifyPiece(w.indices, positions, w.target, bound, lock);
                   w.folds = DropFolds(w.indices) + DropPockets(w.indices, n);
                   if (w.folds * 3 * 200 > w.target && options.error == 0)
                   {
                       w.indices = input;
                       w.error =
                           SimplifyPiece(w.indices, positions, w.target + 3 * w.folds, bound, lock);
                       w.folds = DropFolds(w.indices) + DropPockets(w.indices, n);
                   }
                   w.error += slabs;
               });
    for (CGroupWork& w : work)
    {
        report.error = std::max(report.error, extent > 0 ? w.error / extent : 0);
        report.after += static_cast<long long>(w.indices.size() / 3);
        report.folds += static_cast<long long>(w.folds);
        // Another model's polygons stay as they were; the group's own are the simplified.
        std::vector<C3dPolygon> others;
        w.group->m_polygons.ForEach(
            [&](const C3dPolygon& polygon)
            {
                if (polygon.m_model != &model)
                    others.push_back(polygon);
            });
        w.group->m_polygons.RemoveAll();
        // The simplifier keeps positions only: the corners it makes have no data of the file's.
        w.group->DropCornerData();
        for (std::size_t t = 0; t + 2 < w.indices.size(); t += 3)
            w.group->m_polygons.Add(C3dPolygon(&model, static_cast<int>(w.indices[t]) + 1,
                                               static_cast<int>(w.indices[t + 1]) + 1,
                                               static_cast<int>(w.indices[t + 2]) + 1));
        for (const C3dPolygon& polygon : others)
            w.group->m_polygons.Add(polygon);
    }
    report.extent = extent;
    positions = {};
    DropUnusedVertices(model);
    MeshChanged(model);
    model.EndWait();
    model.StatusMessage("Simplified %lld Triangles to %lld", report.before, report.after);
    return report;
}
