#pragma once

#include "wireframe/Raster.h"
#include "wireframe/Wireframe.h"

#include <string>

class C3dModel;

// The ways to look at a model: the wireframe (the lines of every polygon), or its surface lit
// by a light at the eye and one fixed in the scene, one shade per polygon (flat) or shades
// blended between the vertex normals (smooth), with the polygons' edges over it or not.
enum class CShadeMode
{
    kWireframe,
    kFlat,
    kSmooth,
    kSmoothWithEdges,
};

// "wireframe", "flat", "smooth", "edges": the converter's words for the modes.
const char* ShadeModeName(CShadeMode mode);
// False when the word names no mode.
bool ShadeModeFromName(const std::string& name, CShadeMode& mode);

struct CShadeOptions
{
    CShadeMode mode = CShadeMode::kSmooth;
    // The wireframe's projection, turn and culling: both views show the same outline.
    CDrawOptions draw;
    // The turn the scene light follows: the orbit of the view alone, without a turn that only
    // stands the model upright. At none, the light comes from above left of the eye.
    CViewTurn sceneTurn;
    // Where the logical origin lies in the raster's pixels.
    int originX = 0, originY = 0;
    // Threads to draw with: 0 for as many as pay for themselves (none for a small model).
    unsigned threads = 0;
};

// The shaded model into the raster (a surface mode; kWireframe shades as kSmooth): the active
// groups' polygons in their colour-table colours (as POV-Ray renders them, whether or not the
// wireframe draws the group in its colour), the nearest surface in front. Polygons facing
// away are culled where the options say, and otherwise lit from the side the eye sees. Each
// vertex is projected as the wireframe projects it; a polygon with a corner that cannot be
// projected is left out where that corner is needed. The picture is the same whatever the
// number of threads.
void ShadeModel(const C3dModel& model, const CShadeOptions& options, CRaster& raster);

// The model's size past which the desktop view draws a coarser picture while the view turns.
constexpr long long kCoarseShadingPolygons = 1000000;
