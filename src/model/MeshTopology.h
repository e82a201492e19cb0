#pragma once

#include "model/C3dModel.h"

#include <cstdint>
#include <string>
#include <vector>

// A polygon as the surface sees it: its corners that name a vertex of the model, 0-based, with
// a corner equal to the one before it left out (a quad whose last two corners are one vertex
// is the triangle it draws). Fewer than three corners is no face.
struct CFaceCorners
{
    int count = 0;
    int vertex[4] = {0, 0, 0, 0};
};

CFaceCorners FaceCornersOf(const C3dModel& model, const C3dPolygon& polygon);

// The faces of some polygons and the edges they share. Edges are found by sorting the corner
// pairs by their lower vertex, not through a map, so that millions of faces take one pass each
// way. At most 2^30 faces.
class CEdgeTable
{
public:
    // `vertices` bounds the vertex indices of `faces`.
    CEdgeTable(const std::vector<CFaceCorners>& faces, int vertices);

    int EdgeCount() const { return static_cast<int>(m_edgeFirst.size()) - 1; }
    // How many face sides lie on edge e, and the i-th of them.
    int Uses(int e) const { return m_edgeFirst[e + 1] - m_edgeFirst[e]; }
    int FaceOfUse(int e, int i) const { return m_sides[m_edgeFirst[e] + i] >> 1; }
    // Whether the side runs from the lower vertex to the higher.
    bool UpwardUse(int e, int i) const { return (m_sides[m_edgeFirst[e] + i] & 1) != 0; }

    // The edges that lie on a face's sides, for each face in turn (its first side at
    // FirstSide(f)); -1 for a face without sides.
    int FirstSide(int face) const { return m_faceFirst[face]; }
    int EdgeOfSide(int side) const { return m_sideEdge[side]; }
    // Where the side's edge has exactly two faces: the other face << 1, and 1 when the two run
    // along it in opposite directions (they agree); -1 for any other edge.
    int PartnerOfSide(int side) const { return m_partner[static_cast<std::size_t>(side)]; }

private:
    std::vector<int> m_faceFirst;      // per face, and one past the last
    std::vector<int> m_sideEdge;       // per side, in face order
    std::vector<std::int64_t> m_sides; // per use, edge by edge: face << 1 | upward
    std::vector<int> m_edgeFirst;      // per edge, and one past the last
    std::vector<int> m_partner;        // per side
};

// What tells whether a surface prints: counted over the faces given.
struct CMeshStats
{
    long long faces = 0;     // polygons with three corners or more
    long long triangles = 0; // a quad counts two
    long long skipped = 0;   // polygons with fewer than three corners
    long long surfaces = 0;  // sets of faces joined across shared edges
    long long boundaryEdges = 0;
    long long nonManifoldEdges = 0;               // shared by more than two faces
    bool closed = false;                          // faces, and every edge shared by exactly two
    bool oriented = false;                        // every shared edge run once each way
    double area = 0;                              // in the model's coordinates
    double volume = 0;                            // signed: negative when the faces point inward
    float min[3] = {0, 0, 0}, max[3] = {0, 0, 0}; // of the faces' corners
};

// The faces of the polygons of the active groups (`group` -1), or of one group.
std::vector<CFaceCorners> CollectFaces(const C3dModel& model, int group,
                                       long long* skipped = nullptr);

CMeshStats ComputeMeshStats(const C3dModel& model, const std::vector<CFaceCorners>& faces);
// Of the active groups (`group` -1), or of one group (active or not).
CMeshStats ComputeMeshStats(const C3dModel& model, int group = -1);

// The signed volume of one face against a point (the origin when null), times 6: the
// divergence theorem's term.
double FaceVolume6(const C3dModel& model, const CFaceCorners& face, const double* origin = nullptr);
double FaceArea(const C3dModel& model, const CFaceCorners& face);

// The figures of the whole model as lines for the information box and --info, in output
// units (the model's coordinates times its output scale).
std::string MeshInformationText(const C3dModel& model);
std::string MeshInformationText(const C3dModel& model, const CMeshStats& stats);

// What ComputeMeshStats gives for the whole model and for each group (by group index), the
// same figures, from one table of the edges.
void ComputeAllMeshStats(const C3dModel& model, CMeshStats& whole, std::vector<CMeshStats>& groups);

// Drops the groups left empty and what no longer fits a changed mesh, and makes the normals
// anew where they are wanted; the view is not told.
void MeshChanged(C3dModel& model);
