/*
 * Turns a placement request into a shift of the vertices and an output scale. PlaceModel centres
 * first, then sets the scale from the units, and lets a fit replace that scale last. Its shifts go
 * through MoveBy, which corrects the file origin so that vertex times file scale plus origin still
 * gives the file's coordinate.
 */
#include "model/MeshPlacement.h"

#include "model/C3dModel.h"

#include <algorithm>
#include <cstring>

// The match is exact, case included: "MM" gives 0.
double MetresPerUnit(const char* name)
{
    static const struct
    {
        const char* name;
        double metres;
    } kUnits[] = {{"mm", 0.001}, {"cm", 0.01}, {"m", 1.0}, {"in", 0.0254}, {"ft", 0.3048}};
    for (const auto& unit : kUnits)
        if (std::strcmp(name, unit.name) == 0)
            return unit.metres;
    return 0;
}

namespace
{
void MoveBy(C3dModel& model, double dx, double dy, double dz)
{
    model.m_vertices.ForEach(
        [&](C3dVertex& v)
        {
            v.x = static_cast<float>(v.x + dx);
            v.y = static_cast<float>(v.y + dy);
            v.z = static_cast<float>(v.z + dz);
        });
    // What takes the coordinates back to the file's moved the other way.
    model.m_fileOrigin[0] -= dx * model.m_fileScale;
    model.m_fileOrigin[1] -= dy * model.m_fileScale;
    model.m_fileOrigin[2] -= dz * model.m_fileScale;
    model.ReleaseVertexHash();
    model.m_filePoints = {}; // the vertices left the file's coordinates
}
} // namespace

void PlaceModel(C3dModel& model, const CPlacementOptions& options)
{
    const bool units = options.unitFactor > 0;
    if (options.center == CCentering::none)
    {
        const double u = model.m_fileScale;
        // Shifting by origin / scale brings the file origin to 0, up to rounding: with scale 2 and
        // origin 10 the shift is 5 and the origin becomes 10 - 5 * 2.
        MoveBy(model, model.m_fileOrigin[0] / u, model.m_fileOrigin[1] / u,
               model.m_fileOrigin[2] / u);
        if (!units)
            model.m_outputScale = static_cast<float>(u); // the file's own units, unclamped
    }
    else if (options.center == CCentering::origin)
    {
        model.ComputeRange();
        MoveBy(model, -model.m_minX, -model.m_minY, -model.m_minZ);
    }
    if (units)
        model.m_outputScale = static_cast<float>(model.m_fileScale * options.unitFactor);
    if (options.fit > 0)
    {
        model.ComputeRange();
        const double side = std::max({static_cast<double>(model.m_maxX) - model.m_minX,
                                      static_cast<double>(model.m_maxY) - model.m_minY,
                                      static_cast<double>(model.m_maxZ) - model.m_minZ});
        // Sides of 2, 5 and 4 with a fit of 100 give 100 / 5 = 20. A model without extent keeps
        // the scale set so far, as there is nothing to divide by.
        if (side > 0)
            model.m_outputScale = static_cast<float>(options.fit / side);
    }
    model.NotifyModified(true);
}
