/*
 * Prepares a model that has been read for writing, and describes the state of its mesh.
 * PrepareModel changes the model in place, one optional step after another, and fills both a
 * report and the lines of text to show. CheckVerdict and GroupMeshText only read the model; they
 * turn mesh statistics into text, with lengths, areas and volumes given in output units.
 */
#include "convert/ConvertPrepare.h"

#include "model/C3dModel.h"
#include "model/MeshTopology.h"

#include <cstdarg>
#include <cstdio>

namespace
{
std::string Format(const char* format, ...) MW_PRINTF(1, 2);

std::string Format(const char* format, ...)
{
    // Text beyond 511 characters is cut, as vsnprintf keeps room for the terminator.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}
} // namespace

CPrepareReport PrepareModel(const CPrepareOptions& o, bool gltfOutput, C3dModel& model,
                            std::vector<std::string>& lines)
{
    CPrepareReport report;
    // A tolerance of 0 still welds; only a negative one skips the step.
    if (o.weld >= 0)
    {
        report.welded = true;
        // The tolerance comes in the file's units, so dividing brings it to the model's
        // coordinates: 0.1 at a file scale of 2 welds within 0.05.
        report.weld = WeldVertices(model, o.weld / model.m_fileScale);
        const CWeldReport& w = report.weld;
        lines.push_back(Format("weld: %lld vertices merged, %lld polygons dropped, %lld quads "
                               "left as triangles",
                               w.merged, w.dropped, w.madeTriangles));
    }
    if (o.repair)
    {
        report.repaired = true;
        report.repair = RepairMesh(model);
        const CRepairReport& r = report.repair;
        lines.push_back(Format("repair: %lld degenerate and %lld duplicate polygons dropped, "
                               "%lld rewritten without a repeated corner",
                               r.degenerate, r.duplicates, r.shortened));
        lines.push_back(Format("repair: %lld surfaces, %lld polygons turned, %lld surfaces "
                               "turned outward, %lld cannot be oriented",
                               r.surfaces, r.flipped, r.turnedOutward, r.unorientable));
    }
    if (o.simplify.Wanted())
    {
        report.simplified = true;
        report.simplify = SimplifyMesh(model, o.simplify);
    }
    CPlacementOptions place;
    place.center = o.center;
    place.fit = o.fit;
    if (!o.units.empty())
    {
        // An explicit output unit wins, then the metre for glTF, else the input's unit stays and
        // the factor is 1.
        report.units = !o.toUnits.empty() ? o.toUnits : gltfOutput ? "m" : o.units;
        // Millimetres to metres gives 0.001 / 1 = 0.001.
        place.unitFactor = MetresPerUnit(o.units.c_str()) / MetresPerUnit(report.units.c_str());
    }
    if (place.center != CCentering::bbox || place.fit > 0 || place.unitFactor > 0)
        PlaceModel(model, place);
    // Reported only after placement, so that the output scale used is the final one. An error of
    // 0.01 on an extent of 2 at scale 50 is 1 output unit, shown as 1%.
    if (report.simplified)
    {
        // The simplifier's error is a share of the extent in the model's coordinates.
        const CSimplifyReport& s = report.simplify;
        report.simplifyError = s.error * s.extent * model.m_outputScale;
        lines.push_back(Format("simplify: %lld triangles to %lld, error %.6g (%.3g%% of the "
                               "model's extent)",
                               s.before, s.after, report.simplifyError, s.error * 100));
    }
    return report;
}

std::string CheckVerdict(const C3dModel& model)
{
    const CMeshStats m = ComputeMeshStats(model);
    // An empty verdict means a pass, so a model without faces needs a text of its own.
    if (m.faces == 0)
        return "no polygon to print";
    std::string verdict;
    if (!m.closed)
        verdict = Format("not closed (%lld boundary edges, %lld non-manifold edges)",
                         m.boundaryEdges, m.nonManifoldEdges);
    if (!m.oriented)
        verdict += std::string(verdict.empty() ? "" : ", ") + "not consistently oriented";
    return verdict;
}

std::string GroupMeshText(const C3dModel& model, const std::vector<CMeshStats>& stats)
{
    const double s = model.m_outputScale;
    std::string text;
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = model.m_groups.GetAt(g);
        if (!group)
            continue;
        // Indexed by group slot, so stats needs an entry for null groups too.
        const CMeshStats& m = stats[static_cast<std::size_t>(g)];
        // A volume is given only for a closed, oriented surface. At scale 10 it grows 1000 times,
        // the area below 100 times.
        const std::string volume =
            m.closed && m.oriented ? Format("%.6g", m.volume * s * s * s) : "-";
        text += Format("group %s: triangles = %lld, surfaces = %lld, boundary edges = %lld, "
                       "non-manifold edges = %lld, closed = %s, oriented = %s, area = %.6g, "
                       "volume = %s\n",
                       group->m_name.c_str(), m.triangles, m.surfaces, m.boundaryEdges,
                       m.nonManifoldEdges, m.closed ? "yes" : "no", m.oriented ? "yes" : "no",
                       m.area * s * s, volume.c_str());
    }
    return text;
}
