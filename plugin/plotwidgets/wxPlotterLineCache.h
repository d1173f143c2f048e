#pragma once

#include <vector>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/pen.h>

class wxDC;

// The rulers' help lines, drawn once into a transparent strip and then copied: a dotted or
// dashed pen makes cairo build and fill one polygon per dash, which cost more than the whole
// graph while the scale changed every tick. A copy moved by whole pixels lands the same
// pixels as the stroke (the dash pattern starts where the line starts), so each line of the
// same pen, start and length reuses one strip. Solid pens and patterned (hatched) ones, whose
// pattern is anchored to the device and not to the line, are drawn directly.
class wxPlotterLineCache
{
public:
    // The horizontal line from x0 to x1 at pixel value `value`, as DrawLine(x0, value, x1,
    // value) draws it with the window's upward axis on the zero line `zero` (SetUpwardAxis).
    // Leaves the axis plain.
    void DrawUpwardHorizontal(wxDC& dc, const wxPen& pen, int x0, int x1, int value, int zero);
    // The vertical line from (x, y0) to (x, y1) in plain client coordinates.
    void DrawVertical(wxDC& dc, const wxPen& pen, int x, int y0, int y1);
    // Whether lines of that pen go through a strip.
    static bool Cacheable(const wxPen& pen);
    // Strips drawn so far (tests tell reuse from drawing anew by it).
    unsigned long drawn = 0;

private:
    struct Strip
    {
        bool horizontal = true;
        wxColour colour;
        int width = 0;
        int style = 0;
        int cap = 0;
        int join = 0;
        int from = 0;
        int to = 0;
        // The strip's rows (columns for a vertical line) above and left of the line.
        int margin = 0;
        wxBitmap bitmap;
        unsigned long used = 0;
    };
    Strip& Find(bool horizontal, const wxPen& pen, int from, int to);

    std::vector<Strip> m_strips;
    unsigned long m_uses = 0;
};
