#pragma once

class C3dModel;

// Built into the mw_simplify target, which links the quadric simplifier; the core does not.
struct CSimplifyOptions
{
    double ratio = 1;              // the share of triangles to keep, in (0, 1]
    long long targetTriangles = 0; // or this many over the whole model (0: by ratio)
    double error = 0;              // the largest error, as a share of the model's extent (0: any)

    bool Wanted() const { return ratio < 1 || targetTriangles > 0 || error > 0; }
};

struct CSimplifyReport
{
    long long before = 0, after = 0; // triangles of the active groups
    double error = 0;                // the largest error made, as a share of the extent
    double extent = 0;               // that extent, in the model's coordinates
    long long folds = 0;             // triangles of folds and pinched pockets dropped
};

// Collapses edges of the active groups' triangles, group by group, by their quadric error,
// until the target or the error bound is met; the borders of a group stay where they are when
// there are groups to fit together. Quads become triangles; vertices no polygon names any more
// are dropped; the normals are made anew.
CSimplifyReport SimplifyMesh(C3dModel& model, const CSimplifyOptions& options);
