#pragma once

class C3dModel;

// Where the model sits in its output.
enum class CCentering
{
    bbox,   // the bounding box's centre at the origin, as every read leaves it
    origin, // the bounding box's least corner at the origin, as a print bed has it
    none    // where its file put it
};

struct CPlacementOptions
{
    double unitFactor = 0; // the input's unit in the output's, 0 for no change of units
    double fit = 0;        // the largest side of the bounding box, in output units; 0: none
    CCentering center = CCentering::bbox;
};

// Metres in one unit named mm, cm, m, in or ft; 0 for any other name.
double MetresPerUnit(const char* name);

// Moves the model and sets its output scale as asked: after the centring, the coordinates the
// writers give are the file's times `unitFactor` (its own where 0), or fitted to `fit`.
void PlaceModel(C3dModel& model, const CPlacementOptions& options);
