#pragma once

// Outlines for the ear clipper's tests and benchmark.

#include "model/C3dModel.h"

#include <cmath>
#include <vector>

// An annular sector with its inner, concave side listed first: the slow case of a clipper that
// scans from the first corner after every cut.
inline std::vector<C3dPoint> CShapeOutline(int points)
{
    std::vector<C3dPoint> outline;
    const int half = points / 2;
    const double from = 0.5, to = 2 * 3.141592653589793 - 0.5;
    for (int i = 0; i < half; ++i)
    {
        const double t = from + (to - from) * i / (half - 1);
        outline.push_back({float(5 * std::cos(t)), float(5 * std::sin(t)), 0.0f});
    }
    for (int i = 0; i < points - half; ++i)
    {
        const double t = to - (to - from) * i / (points - half - 1);
        outline.push_back({float(10 * std::cos(t)), float(10 * std::sin(t)), 0.0f});
    }
    return outline;
}
