/*
 * Tracks a mouse drag as an anchor plus signed extents, made positive on release or, in a copy, by
 * GetRect.
 */
#include "plugin/plotwidgets/wxPlotterRubberBand.h"

#include <cstdlib>

#include <wx/dc.h>

#include "plugin/plotwidgets/wxPlotterWindow.h"

wxPlotterRubberBand::wxPlotterRubberBand(wxPlotterWindow* window_)
    : window(window_)
{
}

void wxPlotterRubberBand::Begin(const wxMouseEvent& event)
{
    if (!window->HasCapture())
        window->CaptureMouse();
    active = true;
    x = event.GetX();
    y = event.GetY();
    w = h = 0;
}

wxRect* wxPlotterRubberBand::End(const wxMouseEvent& event)
{
    // The capture may already be gone, and wxWidgets asserts on a release without one.
    if (window->HasCapture())
        window->ReleaseMouse();
    active = false;
    w = event.GetX() - x;
    h = event.GetY() - y;
    // Dragging left from 50 to 30 gives w = -20, so x becomes 30 and w 20.
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    if (w == 0 || h == 0)
        return nullptr;
    return new wxRect(x, y, w, h);
}

wxRect wxPlotterRubberBand::GetRect() const
{
    return wxRect(w < 0 ? x + w : x, h < 0 ? y + h : y, std::abs(w), std::abs(h));
}

void wxPlotterRubberBand::Draw(wxDC& dc) const
{
    // Held by value, as the pen is replaced below and put back at the end.
    const wxPen pen = dc.GetPen();
    const wxBrush brush = dc.GetBrush();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(window->style.brushes[wxPlotterStyle::BrushZoom]);
    dc.DrawRectangle(GetRect());
    dc.SetPen(pen);
    dc.SetBrush(brush);
}
