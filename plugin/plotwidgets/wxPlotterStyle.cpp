/*
 * Holds a plot window's default brushes, pens and text colour and takes changes to them. An
 * accepted change raises generation, which the window hashes into its picture keys, so its next
 * redraw renews the cached layers.
 */
#include "plugin/plotwidgets/wxPlotterStyle.h"

#include <wx/gdicmn.h>

#include "plugin/plotwidgets/wxPlotterRuler.h"
#include "plugin/plotwidgets/wxPlotterWindow.h"

// The window passes itself while still being constructed, so the pointer is only stored here.
wxPlotterStyle::wxPlotterStyle(wxPlotterWindow* owner_)
    : owner(owner_)
{
    brushes[BrushBackground] = wxBrush(*wxWHITE, wxBRUSHSTYLE_SOLID);
    brushes[BrushRuler] = *wxLIGHT_GREY_BRUSH;
    brushes[BrushZoom] = wxBrush(*wxRED, wxBRUSHSTYLE_CROSSDIAG_HATCH);
    brushes[BrushGraphFill] = *wxTRANSPARENT_BRUSH;
    pens[PenGraph] = wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID);
    pens[PenZeroLine] = wxPen(*wxLIGHT_GREY, 2, wxPENSTYLE_SOLID);
    pens[PenHelpLines] = wxPen(*wxLIGHT_GREY, 1, wxPENSTYLE_DOT);
    pens[PenThinHelpLines] = wxPen(*wxLIGHT_GREY, 1, wxPENSTYLE_DOT);
    colours[ColourText] = *wxBLACK;
}

void wxPlotterStyle::SetBrush(int index, const wxBrush& brush)
{
    // An index out of range changes nothing, generation included.
    if (index < 0 || index >= BrushCount)
        return;
    brushes[index] = brush;
    ++generation;
    if (index == BrushRuler && owner && owner->rulerY)
        owner->rulerY->dirty = true;
}

void wxPlotterStyle::SetPen(int index, const wxPen& pen)
{
    if (index >= 0 && index < PenCount) {
        pens[index] = pen;
        ++generation;
    }
}

void wxPlotterStyle::SetColour(int index, const wxColour& colour)
{
    if (index >= 0 && index < ColourCount) {
        colours[index] = colour;
        ++generation;
    }
}

void wxPlotterStyle::SetMinDeltaY(unsigned int value)
{
    minDeltaY = value;
    // 3 is 1, find the tick step, plus 2, lay out again, which may resize the columns. generation
    // stays as it is because BaseKey adds minDeltaY itself.
    if (owner && owner->rulerY)
        owner->UpdateRulers(3);
}
