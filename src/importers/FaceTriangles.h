#pragma once

#include "model/Attributes.h"

#include <vector>

class C3dModel;

// Adds one face of any size, named by 1-based vertex numbers, to the model's current group. A
// convex face keeps the reader's fan: four corners stay one polygon, others become the
// triangles (c1, ck+1, ck+2). A concave face is filled by ear clipping, so that no triangle
// crosses its outline.
void AddFace(C3dModel& model, const std::vector<int>& corners);

// The same with each corner's references into the model's lists of corner data, one list per
// kind (CCornerData order) as long as `corners`, or null where the face has none of a kind:
// each polygon made takes those of the corners it is made of.
void AddFace(C3dModel& model, const std::vector<int>& corners,
             const std::vector<int>* const (&refs)[kCornerDataKinds]);

// True when every turn of the outline goes the same way about its normal; straight runs and a
// face without area count as convex.
bool IsConvexFace(const C3dModel& model, const std::vector<int>& corners);
