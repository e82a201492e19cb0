#pragma once

// A colour of a solid pen, each channel 0..255.
struct CRgb
{
    int red = 0, green = 0, blue = 0;
    bool operator==(const CRgb&) const = default;
};

// One line of a batch, in logical coordinates.
struct CScreenLine
{
    int x1, y1, x2, y2;
};

// What the wireframe needs of a drawing surface: solid pens one pixel wide, a current
// position and lines from it. Coordinates are logical: the surface puts the origin where the
// frame of the drawing says (the centre of the window or of the page).
class CLineSurface
{
public:
    virtual ~CLineSurface() = default;
    // Selects a solid pen of one pixel in this colour; returns the colour selected before.
    virtual CRgb SelectPen(CRgb color) = 0;
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    // Many lines in the current pen; a surface that can draws them in one call.
    virtual void DrawLines(const CScreenLine* lines, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            MoveTo(lines[i].x1, lines[i].y1);
            LineTo(lines[i].x2, lines[i].y2);
        }
    }
};
