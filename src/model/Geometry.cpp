#include "model/C3dModel.h"
#include "model/ModelInline.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

// ---- point arithmetic -------------------------------------------------------------------

C3dPoint C3dPoint::operator+(const C3dPoint& other) const
{
    return model_inline::PointSum(*this, other);
}

C3dPoint C3dPoint::operator-(const C3dPoint& other) const
{
    return model_inline::PointDifference(*this, other);
}

C3dPoint C3dPoint::operator/(float k) const
{
    return {x / k, y / k, z / k};
}

float Dot(const C3dPoint& a, const C3dPoint& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

C3dPoint Cross(const C3dPoint& a, const C3dPoint& b)
{
    return model_inline::PointCross(a, b);
}

float Length(const C3dPoint& a)
{
    return model_inline::PointLength(a);
}

C3dPoint Normalize(const C3dPoint& a)
{
    return model_inline::PointNormalize(a);
}

namespace
{
using model_inline::CProducts;

// The cosine of the angle as Angle rounds it; false when either vector is (0, 0, 0).
bool CosineOf(const CProducts& p, float& k)
{
    // Worked in double: with float lengths n and -n would miss exactly -1.
    const double product = std::sqrt(p.aa) * std::sqrt(p.bb);
    if (product == 0.0)
        return false;
    k = static_cast<float>(p.ab / product);
    return true;
}

float AngleOfCosine(float k)
{
    if (k <= -1.0f)
        return 180.0f;
    if (k >= 1.0f)
        return 0.0f;
    return static_cast<float>(std::acos(static_cast<double>(k)) * (180.0 / kPi));
}

// Floats in the order of their values, as consecutive integers (-0 and 0 as one).
int FloatOrder(float f)
{
    const auto bits = std::bit_cast<std::uint32_t>(f);
    return bits & 0x80000000u ? -static_cast<int>(bits & 0x7fffffffu) : static_cast<int>(bits);
}

float OrderedFloat(int order)
{
    return order >= 0 ? std::bit_cast<float>(static_cast<std::uint32_t>(order))
                      : std::bit_cast<float>(static_cast<std::uint32_t>(-order) | 0x80000000u);
}

// Cosines this far past the two found either side of the limit are decided without acos: acos
// falls at least as fast as its argument rises, so their angles lie at least this far (in
// radians) past those two, and no acos is off by more than a small fraction of that.
constexpr double kSureMargin = 0x1p-16;
// And this much further out without a square root: the cosine in double is off by some 1e-15,
// the float it is rounded to by 6e-8 at most.
constexpr double kQuickMargin = 0x1p-20;
} // namespace

float Angle(const C3dPoint& a, const C3dPoint& b)
{
    float k = 0.0f;
    return CosineOf(model_inline::ProductsOf(a, b), k) ? AngleOfCosine(k) : 0.0f;
}

CAngleBelow::CAngleBelow(float limit) : m_limit(limit)
{
    // The neighbouring cosines in (-1, 1) where the answer changes: lo answers no, hi yes (or
    // they are the ends, which no cosine in between reaches).
    int lo = FloatOrder(-1.0f), hi = FloatOrder(1.0f);
    while (hi - lo > 1)
    {
        const int mid = lo + (hi - lo) / 2;
        (AngleOfCosine(OrderedFloat(mid)) < limit ? hi : lo) = mid;
    }
    m_surelyBelow = hi == FloatOrder(1.0f) ? 2.0 : OrderedFloat(hi) + kSureMargin;
    m_surelyNot = lo == FloatOrder(-1.0f) ? -2.0 : OrderedFloat(lo) - kSureMargin;
    m_quickBelow = m_surelyBelow + kQuickMargin;
    m_quickBelowSquared = m_quickBelow * m_quickBelow;
    m_quickNot = m_surelyNot - kQuickMargin;
    m_quickNotSquared = m_quickNot * m_quickNot;
}

bool CAngleBelow::ForCosine(float k) const
{
    // Cosines at or past -1 and 1 need no case of their own: the margins lie inside (-1, 1)
    // only where a cosine nearer that end already gave the answer they get.
    if (k >= m_surelyBelow)
        return true;
    if (k <= m_surelyNot)
        return false;
    return AngleOfCosine(k) < m_limit;
}

bool CAngleBelow::Exactly(const CProducts& p) const
{
    float k = 0.0f;
    return CosineOf(p, k) ? ForCosine(k) : 0.0f < m_limit;
}

// ---- whole-model operations -------------------------------------------------------------

// Corners of polygons in active groups, once per corner; missing vertices skipped. The visit
// also gets the vertex's 0-based index, or -1 for a vertex of another model.
template <typename Visit> void C3dModel::ForEachCountedCorner(Visit visit) const
{
    for (int g = 0; g < m_groups.GetSize(); ++g)
    {
        C3dGroup* group = m_groups.GetAt(g);
        if (!group || group->m_polygons.GetSize() == 0 || !group->m_active)
            continue;
        group->m_polygons.ForEach(
            [&](const C3dPolygon& polygon)
            {
                const C3dModel* owner = polygon.m_model;
                if (!owner)
                    return;
                const bool own = owner == this;
                const int limit = owner->m_vertices.GetSize();
                const int corners = polygon.m_count < 4 ? polygon.m_count : 4;
                for (int corner = 0; corner < corners; ++corner)
                {
                    const int index = polygon.m_index[corner];
                    if (index >= 1 && index <= limit)
                        visit.Corner(owner->m_vertices.At(index - 1), own ? index - 1 : -1);
                }
            });
    }
}

namespace
{
// The least and greatest of each coordinate, taken in the order the points come in. They
// start past every float, not at +-1e20, so that a model lying wholly beyond 1e20 (or a
// coordinate of 1e30) keeps its true range; a NaN, which no comparison sees, is noted.
struct CRange
{
    static constexpr float kInf = std::numeric_limits<float>::infinity();
    float lo[3] = {kInf, kInf, kInf};
    float hi[3] = {-kInf, -kInf, -kInf};
    bool nan = false;

    void Add(const C3dPoint& v)
    {
        const float c[3] = {v.x, v.y, v.z};
        for (int a = 0; a < 3; ++a)
        {
            lo[a] = std::min(lo[a], c[a]);
            hi[a] = std::max(hi[a], c[a]);
            nan = nan || c[a] != c[a];
        }
    }
};

struct CRangeVisit
{
    CRange range;
    bool any = false;

    void Corner(const C3dVertex& v, int)
    {
        any = true;
        range.Add(v);
    }
};

struct CMarkVisit
{
    CCornerUse* used;
    bool any = false;
    bool foreign = false;

    void Corner(const C3dVertex&, int index)
    {
        any = true;
        if (index >= 0)
            used[index] = CCornerUse::named;
        else
            foreign = true;
    }
};

// Which signs of zero each coordinate has. Where a least or greatest is zero and both signs
// occur, the one kept is the first in the order of the points.
struct CZeroSigns
{
    bool plus[3] = {}, minus[3] = {};

    void Add(const C3dPoint& v)
    {
        const float c[3] = {v.x, v.y, v.z};
        for (int a = 0; a < 3; ++a)
            if (c[a] == 0.0f)
                (std::signbit(c[a]) ? minus : plus)[a] = true;
    }
    bool OrderMatters(const CRange& range) const
    {
        for (int a = 0; a < 3; ++a)
            if (plus[a] && minus[a] && (range.lo[a] == 0.0f || range.hi[a] == 0.0f))
                return true;
        return false;
    }
};

// A coordinate past the float range, as the float nearest it: a vertex that no polygon uses can
// lie so far from the model it is scaled with that its unitized coordinate overflows, and a
// writer that writes every vertex (OBJ) would write inf.
float SaturatedFloat(double v)
{
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(v > kMax ? kMax : v < -kMax ? -kMax : v);
}

// The centre a model is moved by, and the move. In float, step by step, wherever that stays
// finite, so that every model a float can span moves to the same bits as it always did; in
// double where it cannot (a span past the float range, a scale past it).
struct CCentre
{
    bool inFloat;
    float fs, fc[3];
    double ds, dc[3];

    double Offset(int axis) const { return inFloat ? fc[axis] : dc[axis]; }

    void Move(C3dPoint& v) const
    {
        if (inFloat)
        {
            v.x = v.x * fs - fc[0];
            v.y = v.y * fs - fc[1];
            v.z = v.z * fs - fc[2];
            return;
        }
        v.x = SaturatedFloat(v.x * ds - dc[0]);
        v.y = SaturatedFloat(v.y * ds - dc[1]);
        v.z = SaturatedFloat(v.z * ds - dc[2]);
    }
};

CCentre CentreOf(double minX, double maxX, double minY, double maxY, double minZ, double maxZ,
                 double s)
{
    const double lo[3] = {minX, minY, minZ}, hi[3] = {maxX, maxY, maxZ};
    CCentre c{true, static_cast<float>(s), {}, s, {}};
    c.inFloat = std::isfinite(c.fs) && static_cast<double>(c.fs) == s;
    for (int a = 0; a < 3; ++a)
    {
        const float flo = static_cast<float>(lo[a]), fhi = static_cast<float>(hi[a]);
        c.fc[a] = ((fhi - flo) / 2 + flo) * c.fs;
        c.inFloat = c.inFloat && std::isfinite(c.fc[a]) && std::isfinite(fhi - flo);
        c.dc[a] = ((hi[a] - lo[a]) / 2 + lo[a]) * s;
    }
    return c;
}

double SquaredDistance(const C3dVertex& v)
{
    return std::pow(static_cast<double>(v.x), 2.0) + std::pow(static_cast<double>(v.y), 2.0) +
           std::pow(static_cast<double>(v.z), 2.0);
}

// The farthest of the corners: a maximum, whatever the order the corners come in (a NaN
// never counts).
struct CRadiusVisit
{
    double farthest = -1e20;
    bool any = false;

    void Corner(const C3dVertex& v, int)
    {
        any = true;
        const double q = SquaredDistance(v);
        if (q > farthest)
            farthest = q;
    }
};
} // namespace

namespace
{
// A flag for each vertex, or none when there is no memory for them (the corners are walked
// instead).
std::vector<CCornerUse> CornerUses(int vertices)
{
    std::vector<CCornerUse> used;
    try
    {
        used.assign(static_cast<std::size_t>(vertices), CCornerUse::none);
    }
    catch (const std::bad_alloc&)
    {
    }
    return used;
}
} // namespace

void C3dModel::ComputeRange() const
{
    std::vector<CCornerUse> used = CornerUses(m_vertices.GetSize());
    bool foreign = false;
    ComputeRange(used.empty() ? nullptr : used.data(), foreign);
}

void C3dModel::ComputeRange(CCornerUse* used, bool& foreign) const
{
    BeginWait();
    StatusMessage("Computing Range");
    for (int g = 0; g < m_groups.GetSize(); ++g)
        if (const C3dGroup* group = m_groups.GetAt(g);
            group && group->m_polygons.GetSize() > 0 && group->m_active)
            StatusMessage("Computing Range: %s", group->m_name.c_str());
    CRange range;
    bool any = false, done = false;
    foreign = false;
    if (used)
    {
        // The named vertices once each, in their own order, instead of every corner: the same
        // least and greatest, but for the sign of a zero.
        CMarkVisit mark{used};
        ForEachCountedCorner<CMarkVisit&>(mark);
        any = mark.any;
        foreign = mark.foreign;
        if (!foreign)
        {
            CZeroSigns zeros;
            m_vertices.ForEach(
                [&, i = 0](const C3dVertex& v) mutable
                {
                    if (used[i++] == CCornerUse::named)
                    {
                        range.Add(v);
                        zeros.Add(v);
                    }
                });
            done = !zeros.OrderMatters(range);
        }
    }
    if (!done)
    {
        CRangeVisit visit;
        ForEachCountedCorner<CRangeVisit&>(visit);
        range = visit.range;
        any = visit.any;
    }
    m_minX = range.lo[0];
    m_maxX = range.hi[0];
    m_minY = range.lo[1];
    m_maxY = range.hi[1];
    m_minZ = range.lo[2];
    m_maxZ = range.hi[2];
    if (range.nan)
        m_minX = m_maxX = std::numeric_limits<double>::quiet_NaN();
    if (!any)
        m_minX = m_maxX = m_minY = m_maxY = m_minZ = m_maxZ = 0.0;
    EndWait();
    StatusMessage("Ranges Computed");
}

void C3dModel::Center(bool update)
{
    CFarthest unused;
    CenterFinding(update, unused);
}

bool C3dModel::ExtentIsFinite() const
{
    return std::isfinite(m_maxX - m_minX) && std::isfinite(m_maxY - m_minY) &&
           std::isfinite(m_maxZ - m_minZ);
}

bool C3dModel::CenterFinding(bool update, CFarthest& farthest)
{
    std::vector<CCornerUse> used = CornerUses(m_vertices.GetSize());
    bool foreign = false;
    ComputeRange(used.empty() ? nullptr : used.data(), foreign);
    if (!ExtentIsFinite())
        return false; // nothing is moved: every coordinate would become NaN
    const bool found = !used.empty() && !foreign; // else Unitize walks the corners itself
    StatusMessage("Centering Object");
    BeginWait();
    const CCentre c = CentreOf(m_minX, m_maxX, m_minY, m_maxY, m_minZ, m_maxZ, m_outputScale);
    for (int i = 0; i < m_vertices.GetSize(); ++i)
    {
        C3dVertex& v = *m_vertices.GetAt(i);
        c.Move(v);
        if (found && used[static_cast<std::size_t>(i)] == CCornerUse::named)
        {
            farthest.any = true;
            const double q = SquaredDistance(v);
            if (q > farthest.squared)
                farthest.squared = q;
        }
    }
    const double back = m_fileScale / m_outputScale;
    for (int a = 0; a < 3; ++a)
        m_fileOrigin[a] += c.Offset(a) * back;
    m_fileScale = back;
    m_outputScale = 1.0;
    HashedVerticesMoved();
    StatusMessage("Centering Finished");
    NotifyModified(true);
    if (update)
        NotifyChanged();
    EndWait();
    return true;
}

void C3dModel::Unitize(bool setScale, bool update)
{
    UnitizeWith(setScale, update, CFarthest());
}

void C3dModel::UnitizeWith(bool setScale, bool update, const CFarthest& known)
{
    StatusMessage("Unitize Object");
    BeginWait();
    CFarthest farthest = known;
    if (!known.any) // not found while centring, or no corner at all
    {
        CRadiusVisit visit;
        ForEachCountedCorner<CRadiusVisit&>(visit);
        farthest.squared = visit.farthest;
        farthest.any = visit.any;
    }
    const double r = std::pow(farthest.squared, 0.5);
    if (farthest.any && r != 0.0)
    {
        // The model's own size, whatever it is: the writers multiply it back in, so a model of
        // radius 1000 comes out at 1000 (the range a user may type is checked where it is
        // typed). Rounded to a float where one holds it, as the scale always was.
        if (setScale)
        {
            const float rounded = static_cast<float>(r);
            m_outputScale = std::isfinite(rounded) ? rounded : r;
        }
        for (int i = 0; i < m_vertices.GetSize(); ++i)
        {
            C3dVertex& v = *m_vertices.GetAt(i);
            v.x = SaturatedFloat(v.x / r);
            v.y = SaturatedFloat(v.y / r);
            v.z = SaturatedFloat(v.z / r);
        }
        m_fileScale *= r;
    }
    HashedVerticesMoved();
    StatusMessage("Unitize Finished");
    NotifyModified(true);
    if (update)
        NotifyChanged();
    EndWait();
}

void C3dModel::Rotate(char axis, float degrees, bool update)
{
    StatusMessage("Rotating Object %3.2f Degrees on the %c Axis", static_cast<double>(degrees),
                  axis);
    BeginWait();
    const double t = degrees * (kPi / 180); // one factor, 0.017453277777777776
    const float c = static_cast<float>(std::cos(t));
    const float s = static_cast<float>(std::sin(t));
    for (int i = 0; i < m_vertices.GetSize(); ++i)
    {
        C3dVertex* v = m_vertices.GetAt(i);
        if (!v)
            continue;
        const float x = v->x, y = v->y, z = v->z;
        switch (axis)
        {
        case 'X':
            v->y = c * y + s * z;
            v->z = c * z - s * y;
            break;
        case 'Y':
            v->x = c * x - s * z;
            v->z = c * z + s * x;
            break;
        default:
            v->x = c * x + s * y;
            v->y = c * y - s * x;
            break;
        }
        if (!IsFinite(*v)) [[unlikely]] // near the float range's end: the same turn, saturated
        {
            const double dx = x, dy = y, dz = z;
            if (axis == 'X')
                *v = C3dVertex(
                    C3dPoint(x, SaturatedFloat(c * dy + s * dz), SaturatedFloat(c * dz - s * dy)));
            else if (axis == 'Y')
                *v = C3dVertex(
                    C3dPoint(SaturatedFloat(c * dx - s * dz), y, SaturatedFloat(c * dz + s * dx)));
            else
                *v = C3dVertex(
                    C3dPoint(SaturatedFloat(c * dx + s * dy), SaturatedFloat(c * dy - s * dx), z));
        }
    }
    // The file's own normals turn with the model.
    m_cornerNormals.ForEach(
        [&](C3dPoint& n)
        {
            const float x = n.x, y = n.y, z = n.z;
            if (axis == 'X')
                n = C3dPoint(x, c * y + s * z, c * z - s * y);
            else if (axis == 'Y')
                n = C3dPoint(c * x - s * z, y, c * z + s * x);
            else
                n = C3dPoint(c * x + s * y, c * y - s * x, z);
        });
    // The file's origin turns with the model, in double.
    double* o = m_fileOrigin;
    const double ox = o[0], oy = o[1], oz = o[2], dc = std::cos(t), ds = std::sin(t);
    if (axis == 'X')
    {
        o[1] = dc * oy + ds * oz;
        o[2] = dc * oz - ds * oy;
    }
    else if (axis == 'Y')
    {
        o[0] = dc * ox - ds * oz;
        o[2] = dc * oz + ds * ox;
    }
    else
    {
        o[0] = dc * ox + ds * oy;
        o[1] = dc * oy - ds * ox;
    }
    HashedVerticesMoved();
    StatusMessage("Rotation Finished");
    NotifyModified(true);
    EndWait();
    CalculateNormals();
    if (update)
        NotifyChanged();
}

void C3dModel::RotateX(float degrees, bool update)
{
    Rotate('X', degrees, update);
}

void C3dModel::RotateY(float degrees, bool update)
{
    Rotate('Y', degrees, update);
}

void C3dModel::RotateZ(float degrees, bool update)
{
    Rotate('Z', degrees, update);
}

void C3dModel::Mirror(char axis, bool update)
{
    StatusMessage("Mirroring on the %c Axis", axis);
    BeginWait();
    for (int i = 0; i < m_vertices.GetSize(); ++i)
        if (C3dVertex* v = m_vertices.GetAt(i))
        {
            float& coordinate = axis == 'X' ? v->x : axis == 'Y' ? v->y : v->z;
            coordinate = -coordinate;
        }
    m_cornerNormals.ForEach(
        [&](C3dPoint& n)
        {
            float& coordinate = axis == 'X' ? n.x : axis == 'Y' ? n.y : n.z;
            coordinate = -coordinate;
        });
    double& origin = m_fileOrigin[axis == 'X' ? 0 : axis == 'Y' ? 1 : 2];
    origin = -origin;
    HashedVerticesMoved();
    StatusMessage("Mirroring Finished");
    NotifyModified(true);
    EndWait();
    CalculateNormals();
    if (update)
        NotifyChanged();
}

void C3dModel::PlaceVertices(const std::vector<C3dPoint>& points)
{
    const int count = std::min(m_vertices.GetSize(), static_cast<int>(points.size()));
    for (int i = 0; i < count; ++i)
        if (C3dVertex* v = m_vertices.GetAt(i))
            *v = C3dVertex(points[static_cast<std::size_t>(i)]);
    HashedVerticesMoved();
    CalculateNormals();
    NotifyChanged();
}

void C3dModel::MirrorX(bool update)
{
    Mirror('X', update);
}

void C3dModel::MirrorY(bool update)
{
    Mirror('Y', update);
}

void C3dModel::MirrorZ(bool update)
{
    Mirror('Z', update);
}
