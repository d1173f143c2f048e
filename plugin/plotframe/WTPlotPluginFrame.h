#pragma once

// What the plot and the harmonics plug-in windows share: the zoom tools and the zoom steps,
// the plot column under the mouse pointer for the value hint, and the helpers of their state
// descriptions for the test hooks.

#include "plugin/framework/gui/WTSharedPluginFrame.h"

#include <string>

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxPlotterWindow;
class wxToolBar;
struct wxPlotterColumn;

namespace ovk {

class WTPlotPluginFrame : public WTSharedPluginFrame
{
public:
    using WTSharedPluginFrame::WTSharedPluginFrame;
    ~WTPlotPluginFrame() override;

    // The x zoom one step in or out (the steps skip -1, 0 and 1 but for the plain 1).
    static int ZoomedIn(int zoom) { return zoom == 1 ? -2 : zoom - 1; }
    static int ZoomedOut(int zoom) { return zoom == -1 ? 2 : zoom + 1; }

    // A number as the shortest text that reads back as the same double.
    static std::string Exact(double v);

protected:
    // "Zoom out", "Zoom in" and "Zoom to window" with the caller's command ids.
    void AddZoomTools(wxToolBar& tools, int zoomOut, int zoomIn, int zoomToWindow);
    // The column of `plot` under the mouse pointer with the place of its hint, or null when no
    // value is requested, the pointer is outside the plot or over no (or an empty) column.
    wxPlotterColumn* ColumnUnderPointer(wxPlotterWindow& plot, wxPoint& at);
    // The same for a refresh tick: from where the pointer was last found over the plot, without
    // asking the display again, as long as nothing can have moved it against the plot (see
    // WatchPointer).
    wxPlotterColumn* ColumnUnderPointerOnTick(wxPlotterWindow& plot, wxPoint& at);
    // Watches what can move the pointer against `plot`: any mouse event of the plot (its hint
    // hands its own to the plot), the plot moved or resized, the frame moved, shown, activated
    // or (de)iconized, a menu closed (its grab kept the crossings from the plot).
    void WatchPointer(wxPlotterWindow& plot);
    bool TryBefore(wxEvent& event) override;
    // Questions to the display for the pointer so far (the tests see the ticks leave it alone).
    unsigned long pointerQueries = 0;
    // One "key<TAB>value" line of a description.
    static void Line(wxString& out, const wxString& key, const wxString& value);
    // The "visible" and "plotrect" lines of `plot`.
    static void DescribeArea(wxString& out, const wxPlotterWindow& plot);

private:
    // The column under `mouse` (client coordinates of `plot`), as ColumnUnderPointer.
    static wxPlotterColumn* ColumnAt(wxPlotterWindow& plot, const wxPoint& mouse, wxPoint& at);

    // Asking the display for the pointer is three round trips to the X server through the
    // toolkit, which was most of a refresh tick's own work with nothing changing on screen;
    // the pointer does not move against the plot without an event saying so, so its place
    // over the watched plot is kept until then.
    bool m_pointerKnown = false;
    wxPoint m_pointer;
    wxPlotterWindow* m_watched = nullptr;
};

} // namespace ovk
