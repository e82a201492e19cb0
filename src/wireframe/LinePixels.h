#pragma once

#include <cstdlib>

// The pixels of a one-pixel line from (x1, y1) to (x2, y2), both ends included (Bresenham),
// that fall within a width x height picture: set(x, y) for each. The window's layer and the
// converter's picture both draw through it, so that the two show the same pixels.
template <typename Set>
void ForEachLinePixel(int x1, int y1, int x2, int y2, int width, int height, Set set)
{
    // Wholly to one side of the picture: nothing to set.
    if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 >= width && x2 >= width) ||
        (y1 >= height && y2 >= height))
        return;
    const bool inside = x1 >= 0 && x2 >= 0 && y1 >= 0 && y2 >= 0 && x1 < width && x2 < width &&
                        y1 < height && y2 < height;
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    for (;;)
    {
        if (inside || (x1 >= 0 && y1 >= 0 && x1 < width && y1 < height))
            set(x1, y1);
        if (x1 == x2 && y1 == y2)
            return;
        const int twice = 2 * error;
        if (twice >= dy)
        {
            error += dy;
            x1 += sx;
        }
        if (twice <= dx)
        {
            error += dx;
            y1 += sy;
        }
    }
}
