#pragma once

#include "model/MeshPlacement.h"
#include "model/MeshRepair.h"
#include "model/MeshSimplify.h"
#include "model/MeshTopology.h"
#include "model/MeshWeld.h"

#include <string>
#include <vector>

class C3dModel;

// What prepares the mesh between reading and writing; every part is off by default, and a
// conversion without them is the same to the byte.
struct CPrepareOptions
{
    double weld = -1; // tolerance in the model's own units; < 0 no welding
    bool repair = false;
    CSimplifyOptions simplify;
    std::string units, toUnits; // the input's unit and the output's, or empty
    double fit = 0;
    CCentering center = CCentering::bbox;
    bool check = false; // exit 1 unless every model is closed and consistently oriented
};

// What the preparation did, for -v and --info --json.
struct CPrepareReport
{
    bool welded = false, repaired = false, simplified = false;
    CWeldReport weld;
    CRepairReport repair;
    CSimplifyReport simplify;
    double simplifyError = 0; // the error made, in output units
    std::string units;        // the unit of the output's coordinates, where one was named
};

// Welds, repairs, simplifies and places the model as asked, in that order. `gltfOutput`: the
// output is glTF, whose unit is the metre. The lines say what changed.
CPrepareReport PrepareModel(const CPrepareOptions& options, bool gltfOutput, C3dModel& model,
                            std::vector<std::string>& lines);

// Empty when the model's active groups form closed, consistently oriented surfaces; else what
// keeps them from it.
std::string CheckVerdict(const C3dModel& model);

// The per-group lines of --info: what tells whether each group prints.
std::string GroupMeshText(const C3dModel& model, const std::vector<CMeshStats>& stats);
