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
    static wxPlotterColumn* ColumnUnderPointer(wxPlotterWindow& plot, wxPoint& at);
    // One "key<TAB>value" line of a description.
    static void Line(wxString& out, const wxString& key, const wxString& value);
    // The "visible" and "plotrect" lines of `plot`.
    static void DescribeArea(wxString& out, const wxPlotterWindow& plot);
};

} // namespace ovk
