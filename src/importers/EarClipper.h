#pragma once

// Ear clipping of one outline, shared by the readers that fill polygons of any size
// (a DXF 2D polyline's floor, a concave face).

#include "model/C3dModel.h"

#include <array>
#include <vector>

// Three positions in the outline, in the outline's order.
using CEarTriangle = std::array<int, 3>;

// The winding-angle inside test: the summed signed angles of the outline seen from p exceed pi.
bool PointInPolygon(const C3dPoint* points, int count, const C3dPoint& p);

// Fills the outline points[0] .. points[count - 1] by cutting off one ear at a time: the first
// ear found from the first remaining corner, after every cut. The corner b between a and c is
// an ear when the centroid of (a, b, c) lies inside the outline and no other point of the
// outline lies inside the triangle. Stops when no corner is an ear (a self-crossing or
// degenerate outline); the points left are not filled. Corners equal to the one before them
// are dropped first (the triangles never name them). Quadratic in count at worst, on any
// outline: a degenerate one that would need more than a few tests per corner is left unfilled
// where they run out.
std::vector<CEarTriangle> ClipEars(const C3dPoint* points, int count);
