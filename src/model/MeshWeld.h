#pragma once

class C3dModel;

struct CWeldReport
{
    long long merged = 0;        // vertices that became another
    long long dropped = 0;       // polygons left with fewer than three corners
    long long madeTriangles = 0; // quads left with three
};

// Vertices no farther apart than `tolerance` (in the model's coordinates; 0: only identical
// ones) become the first of them, found through a grid of cells `tolerance` wide, not pair by
// pair. A polygon that then names one vertex twice keeps its other corners as a triangle, or
// is dropped. The model's normals are made anew when anything changed.
CWeldReport WeldVertices(C3dModel& model, double tolerance);
