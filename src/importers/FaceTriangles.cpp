/*
 * Adds a face of any size to the model as polygons, choosing between a fan and ear clipping. Both
 * AddFace overloads go to AddAnyFace, which asks IsConvexFace for the shape, then hands corner
 * positions to AddOf, directly or through AddFan. Positions rather than vertex numbers are passed
 * along, so that the same index picks a corner's vertex and its corner data.
 */
#include "importers/FaceTriangles.h"

#include "importers/EarClipper.h"
#include "model/C3dModel.h"

namespace
{
struct CVector
{
    // Doubles, so that products of coordinate differences lose less to rounding in the convexity
    // test.
    double x = 0, y = 0, z = 0;
};

CVector At(const C3dModel& model, int number)
{
    const C3dVertex* v = model.m_vertices.GetAt(number - 1);
    return v ? CVector{v->x, v->y, v->z} : CVector{};
}

CVector Cross(const CVector& a, const CVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Dot(const CVector& a, const CVector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

CVector Minus(const CVector& a, const CVector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

using CFaceRefs = const std::vector<int>* const[kCornerDataKinds];

// A polygon of the face's corners at these places (three, or four where d >= 0), with their
// data where the face has any.
void AddOf(C3dModel& model, const std::vector<int>& c, const CFaceRefs* refs, std::size_t a,
           std::size_t b, std::size_t d3, std::ptrdiff_t d4 = -1)
{
    const C3dPolygon polygon =
        d4 < 0 ? C3dPolygon(&model, c[a], c[b], c[d3])
               : C3dPolygon(&model, c[a], c[b], c[d3], c[static_cast<std::size_t>(d4)]);
    // Without references there is nothing to select, so the plain overload of AddPolygon serves.
    if (!refs)
    {
        model.AddPolygon(polygon);
        return;
    }
    CCornerRefs made[kCornerDataKinds];
    // These pointers refer to the local array above, or stay null for a kind the face lacks.
    const CCornerRefs* given[kCornerDataKinds] = {nullptr, nullptr, nullptr};
    for (int kind = 0; kind < kCornerDataKinds; ++kind)
        if (const std::vector<int>* r = (*refs)[kind])
        {
            made[kind].at[0] = (*r)[a];
            made[kind].at[1] = (*r)[b];
            made[kind].at[2] = (*r)[d3];
            if (d4 >= 0)
                made[kind].at[3] = (*r)[static_cast<std::size_t>(d4)];
            given[kind] = &made[kind];
        }
    model.AddPolygon(polygon, given);
}

void AddFan(C3dModel& model, const std::vector<int>& c, const CFaceRefs* refs)
{
    if (c.size() == 4)
    {
        AddOf(model, c, refs, 0, 1, 2, 3);
        return;
    }
    // Five corners give (0, 1, 2), (0, 2, 3) and (0, 3, 4).
    for (std::size_t k = 1; k + 1 < c.size(); ++k)
        AddOf(model, c, refs, 0, k, k + 1);
}

void AddAnyFace(C3dModel& model, const std::vector<int>& corners, const CFaceRefs* refs);
} // namespace

bool IsConvexFace(const C3dModel& model, const std::vector<int>& corners)
{
    const std::size_t n = corners.size();
    if (n <= 3)
        return true;
    auto at = [&](std::size_t i) { return At(model, corners[i % n]); };
    CVector normal; // Newell's normal: the outline's area vector
    for (std::size_t i = 0; i < n; ++i)
    {
        const CVector a = at(i), b = at(i + 1);
        normal.x += (a.y - b.y) * (a.z + b.z);
        normal.y += (a.z - b.z) * (a.x + b.x);
        normal.z += (a.x - b.x) * (a.y + b.y);
    }
    // The normal is twice the area long: a unit square gives length 2, and so 4 here. Being of the
    // same power of length as the dot product below, it makes the tolerance independent of the
    // face's scale.
    const double area = Dot(normal, normal);
    // Written as a negation so that a NaN area also ends here.
    if (!(area > 0))
        return true;
    // Starting from the last corner makes the first pass test the turn at corner 0, and the wrap
    // in at() closes the outline.
    CVector previous = at(n - 1), current = at(0);
    for (std::size_t i = 0; i < n; ++i)
    {
        const CVector next = at(i + 1);
        const CVector turn = Cross(Minus(current, previous), Minus(next, current));
        // A turn against the normal, beyond rounding, is a reflex corner.
        if (Dot(turn, normal) < -1e-12 * area)
            return false;
        previous = current;
        current = next;
    }
    return true;
}

void AddFace(C3dModel& model, const std::vector<int>& corners)
{
    AddAnyFace(model, corners, nullptr);
}

void AddFace(C3dModel& model, const std::vector<int>& corners,
             const std::vector<int>* const (&refs)[kCornerDataKinds])
{
    AddAnyFace(model, corners, &refs);
}

namespace
{
void AddAnyFace(C3dModel& model, const std::vector<int>& corners, const CFaceRefs* refs)
{
    if (corners.size() < 3)
        return;
    if (corners.size() == 3 || IsConvexFace(model, corners))
    {
        AddFan(model, corners, refs);
        return;
    }
    std::vector<C3dPoint> outline(corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i)
        if (const C3dVertex* v = model.m_vertices.GetAt(corners[i] - 1))
            outline[i] = *v;
    // Marks the middle corner of every ear, the one its triangle removes from the outline.
    std::vector<char> cut(corners.size(), 0);
    for (const CEarTriangle& t : ClipEars(outline.data(), static_cast<int>(outline.size())))
    {
        AddOf(model, corners, refs, static_cast<std::size_t>(t[0]), static_cast<std::size_t>(t[1]),
              static_cast<std::size_t>(t[2]));
        cut[static_cast<std::size_t>(t[1])] = 1;
    }
    // A face that crosses itself has corners no ear could take: they keep the fan.
    std::vector<std::size_t> left;
    // A full clipping of five distinct corners makes three ears and leaves two corners, so the fan
    // below adds nothing. If clipping stops after one ear, four are left and the fan adds two
    // triangles.
    for (std::size_t i = 0; i < corners.size(); ++i)
        if (!cut[i])
            left.push_back(i);
    for (std::size_t k = 1; k + 1 < left.size(); ++k)
        AddOf(model, corners, refs, left[0], left[k], left[k + 1]);
}
} // namespace
