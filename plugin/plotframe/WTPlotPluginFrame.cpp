#include "plugin/plotframe/WTPlotPluginFrame.h"

#include "plugin/framework/gui/WTPlugApp.h"
#include "plugin/plotwidgets/wxPlotterWindow.h"

#include <charconv>

#include <wx/intl.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

namespace ovk {

std::string WTPlotPluginFrame::Exact(double v)
{
    char s[64];
    const auto r = std::to_chars(s, s + sizeof s, v);
    return std::string(s, r.ptr);
}

void WTPlotPluginFrame::AddZoomTools(wxToolBar& tools, int zoomOut, int zoomIn, int zoomToWindow)
{
    tools.AddTool(zoomOut, _("Zoom out"), LoadToolIcon("viewmag-.png"), _("Zoom out of the graph"));
    tools.AddTool(zoomIn, _("Zoom in"), LoadToolIcon("viewmag+.png"), _("Zoom into the graph"));
    tools.AddTool(zoomToWindow, _("Zoom to window"), LoadToolIcon("viewmagfit.png"), _("Fit graph to window"));
}

wxPlotterColumn* WTPlotPluginFrame::ColumnUnderPointer(wxPlotterWindow& plot, wxPoint& at)
{
    if (WTPlugApp::Get().GetValueList().IsEmpty())
        return nullptr;
    const wxPoint mouse = plot.ScreenToClient(wxGetMousePosition());
    wxPlotterColumn* column = nullptr;
    if (mouse.x < 0 || mouse.y < 0 || mouse.x >= plot.GetClientSize().x || mouse.y >= plot.GetClientSize().y ||
        !plot.HitTest(mouse.x, column, at) || !column || column->empty)
        return nullptr;
    return column;
}

void WTPlotPluginFrame::Line(wxString& out, const wxString& key, const wxString& value)
{
    out << key << "\t" << value << "\n";
}

void WTPlotPluginFrame::DescribeArea(wxString& out, const wxPlotterWindow& plot)
{
    double top = 0, bottom = 0;
    plot.GetVisibleRange(top, bottom);
    Line(out, "visible", Exact(top) + "\t" + Exact(bottom));
    const wxRect r = plot.GetPlotRect();
    Line(out, "plotrect", wxString::Format("%d\t%d\t%d\t%d", r.x, r.y, r.width, r.height));
}

} // namespace ovk
