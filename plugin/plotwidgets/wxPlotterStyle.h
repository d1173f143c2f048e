#pragma once

#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/pen.h>

class wxPlotterWindow;

// Colours and spacing of one plot window, embedded in it.
class wxPlotterStyle
{
public:
    enum { BrushBackground, BrushRuler, BrushZoom, BrushGraphFill, BrushCount };
    enum { PenGraph, PenZeroLine, PenHelpLines, PenThinHelpLines, PenCount };
    enum { ColourText, ColourCount };

    explicit wxPlotterStyle(wxPlotterWindow* owner);

    // Index 1 (the ruler) makes the y ruler draw its background and labels again.
    void SetBrush(int index, const wxBrush& brush);
    void SetPen(int index, const wxPen& pen);
    void SetColour(int index, const wxColour& colour);
    // Lets the y ruler find its tick step and lay out again.
    void SetMinDeltaY(unsigned int value);

    wxBrush brushes[BrushCount];
    wxPen pens[PenCount];
    wxColour colours[ColourCount];
    // Least distance in pixels between two y ticks.
    unsigned int minDeltaY = 25;
    // Columns between two x-ruler labels; written directly by its users.
    unsigned int minDeltaX = 75;
    wxPlotterWindow* owner;
    // Counts the changes made through the setters, so that the window can tell a picture
    // drawn with other colours from the current one.
    unsigned int generation = 0;
};
