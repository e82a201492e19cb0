#pragma once

class C3dModel;

struct CRepairReport
{
    long long degenerate = 0;    // polygons of no area dropped
    long long duplicates = 0;    // polygons with the corners of an earlier one dropped
    long long shortened = 0;     // polygons rewritten without a repeated or missing corner
    long long flipped = 0;       // polygons turned to agree with their neighbours
    long long surfaces = 0;      // connected surfaces found
    long long turnedOutward = 0; // closed surfaces whose every polygon was turned outward
    long long unorientable = 0;  // surfaces no choice of turns makes agree
};

// Mends the polygons of the active groups: drops those of no area (within what float
// coordinates tell apart) and those whose corners, in any turn or order, an earlier one has;
// turns every connected surface one way, from its first polygon across the edges that two
// polygons share, keeping the way most of its polygons had, and a closed surface outward (a
// positive volume). The model's normals are made anew when anything changed.
CRepairReport RepairMesh(C3dModel& model);
