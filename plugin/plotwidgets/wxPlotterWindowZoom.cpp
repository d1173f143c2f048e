// The interactive side of the plot window: rubber band, plot events and zoom operations.
#include <cmath>

#include "plugin/plotwidgets/wxPlotterRubberBand.h"
#include "plugin/plotwidgets/wxPlotterRuler.h"
#include "plugin/plotwidgets/wxPlotterWindow.h"

// The handlers run before this returns, so a caller can read what they put into the event, such as
// `veto` or `what`.
bool wxPlotterWindow::SendPlotEvent(wxPlotterEvent& event)
{
    wxWindow* parent = GetParent();
    if (!parent)
        return false;
    return parent->GetEventHandler()->ProcessEvent(event);
}

void wxPlotterWindow::OnMouse(wxMouseEvent& event)
{
    const int rw = GetYRulerWidth();
    if (event.LeftDown()) {
        if (event.GetX() > rw) {
            wxPlotterZoomBeginEvent begin(this);
            SendPlotEvent(begin);
            if (!begin.veto)
                rubberBand->Begin(event);
        }
    } else if (event.LeftUp()) {
        if (rubberBand->active) {
            // The rectangle has to be deleted here, on both paths; the region below takes its copy
            // before that.
            wxRect* rect = rubberBand->End(event);
            if (rect) {
                wxPlotterZoomEndEvent end(this, *rect);
                const bool handled = SendPlotEvent(end);
                // With no handler, or with `what` set to 4, nothing is zoomed and only the area
                // under the band is redrawn.
                if (handled && end.what != 4) {
                    ApplyRubberBand(*rect, end.what);
                    delete rect;
                    Redraw(RedrawAll);
                } else {
                    const wxRegion region(*rect);
                    delete rect;
                    Redraw(RedrawBitmap | RedrawScreen, &region);
                }
            }
        }
    } else if (event.Dragging() || event.Moving()) {
        if (rubberBand->active) {
            int x = event.GetX();
            if (x < rw)
                x = rw;
            wxRegion region(rubberBand->GetRect());
            rubberBand->w = x - rubberBand->x;
            rubberBand->h = event.GetY() - rubberBand->y;
            // Only the area covered by just one of the old and new bands needs drawing: a band
            // grown from 100 to 120 pixels wide redraws a strip of 20.
            region.Xor(rubberBand->GetRect());
            if (!region.IsEmpty())
                Redraw(RedrawBitmap | RedrawScreen, &region);
        }
    }
    event.Skip();
}

void wxPlotterWindow::ApplyRubberBand(const wxRect& rect, int what)
{
    // Bit 0 of `what` zooms along x, bit 1 along y. The offset uses the step of the old zoom, so
    // it comes before `xZoom` changes: an edge 50 pixels right of the ruler at a step of 2 moves
    // the start by 100 values.
    if (what & 1) {
        ClearFlags(OptionFollow);
        const double step = wxPlotterZoomStep(xZoom);
        const double offset = std::trunc((rect.x - GetYRulerWidth()) * step);
        const std::uint32_t count = source ? source->count : 0;
        if (offset > 0 && firstIndex + offset < count)
            firstIndex += static_cast<unsigned>(offset);
        const int plotWidth = GetPlotRect().width;
        if (plotWidth > 0) {
            const double f = static_cast<double>(rect.width) / plotWidth;
            if (f < 1.0)
                xZoom = wxPlotterZoomForFraction(xZoom, f);
        }
    }
    if (what & 2) {
        ClearFlags(OptionAutoRange | OptionAutoScale);
        if (TransformRange(PixelToValue(rect.y), PixelToValue(rect.y + rect.height)))
            UpdateRulers(3);
    }
}

void wxPlotterWindow::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    if (rubberBand->active) {
        rubberBand->Cancel();
        Redraw(RedrawBitmap | RedrawScreen);
    }
}

void wxPlotterWindow::ZoomToWindow()
{
    // With this option left on, ReadData would move `firstIndex` back to the newest values.
    ClearFlags(OptionFollow);
    if (!(layoutState & LaidOut))
        return;
    const double count = source ? source->count : 0;
    // An empty series has no zoom that fits it; one value per column is the neutral choice.
    xZoom = wxPlotterZoomToFit(count, GetPlotRect().width);
    firstIndex = 0;
}

bool wxPlotterWindow::ZoomY(float factor)
{
    ClearFlags(OptionAutoRange | OptionAutoScale);
    const double before = yScale;
    ApplyYScale(factor * yScale);
    UpdateRulers(3);
    // ApplyYScale refuses some scales, as for a factor of 0, and leaves `yScale` as it was; a
    // factor of 1 changes nothing either but counts as done.
    return yScale != before || factor == 1.0f;
}
