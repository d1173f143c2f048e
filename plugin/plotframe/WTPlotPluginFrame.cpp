/*
 * Finds the plot column under the mouse pointer and remembers the pointer's place so that refresh
 * ticks need not ask the display each time. ColumnUnderPointer stores the place for the watched
 * plot, and ColumnUnderPointerOnTick reuses it while m_pointerKnown holds. Events seen by the
 * handler pushed onto the plot or by the frame's own TryBefore clear that flag. Until WatchPointer
 * has run, every tick takes the asking path.
 */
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
    // Without a format or precision, to_chars writes the shortest round-trip text, so 0.1 gives
    // "0.1". It adds no terminating null, hence the end taken from r.ptr.
    const auto r = std::to_chars(s, s + sizeof s, v);
    return std::string(s, r.ptr);
}

void WTPlotPluginFrame::AddZoomTools(wxToolBar& tools, int zoomOut, int zoomIn, int zoomToWindow)
{
    tools.AddTool(zoomOut, _("Zoom out"), LoadToolIcon("viewmag-.png"), _("Zoom out of the graph"));
    tools.AddTool(zoomIn, _("Zoom in"), LoadToolIcon("viewmag+.png"), _("Zoom into the graph"));
    tools.AddTool(zoomToWindow, _("Zoom to window"), LoadToolIcon("viewmagfit.png"), _("Fit graph to window"));
}

namespace {

// Pushed onto the plot: sees each of its events before the plot's handlers (which may not pass
// a mouse event on), and forgets the pointer's place on those that can come with a move.
class PointerWatch : public wxEvtHandler
{
public:
    explicit PointerWatch(bool& known) : m_known(known) {}

protected:
    bool TryBefore(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        // A lost capture is tested by type because its event class does not derive from
        // wxMouseEvent.
        if (event.IsKindOf(wxCLASSINFO(wxMouseEvent)) || type == wxEVT_MOUSE_CAPTURE_LOST || type == wxEVT_SIZE ||
            type == wxEVT_MOVE || type == wxEVT_SHOW)
            m_known = false;
        return wxEvtHandler::TryBefore(event);
    }

private:
    // Refers to the frame's own flag, so the handler must be gone before the frame is.
    bool& m_known;
};

} // namespace

WTPlotPluginFrame::~WTPlotPluginFrame()
{
    // Pushed handlers go before their window does.
    if (m_watched)
        m_watched->PopEventHandler(true);
}

void WTPlotPluginFrame::WatchPointer(wxPlotterWindow& plot)
{
    // Only the first plot is ever watched, which keeps one push matched by the destructor's one
    // pop.
    if (m_watched)
        return;
    m_watched = &plot;
    plot.PushEventHandler(new PointerWatch(m_pointerKnown));
}

bool WTPlotPluginFrame::TryBefore(wxEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_MOVE || type == wxEVT_SHOW || type == wxEVT_ACTIVATE || type == wxEVT_ICONIZE ||
        type == wxEVT_MAXIMIZE || type == wxEVT_MENU_CLOSE || type == wxEVT_SIZE)
        m_pointerKnown = false;
    return WTSharedPluginFrame::TryBefore(event);
}

wxPlotterColumn* WTPlotPluginFrame::ColumnUnderPointerOnTick(wxPlotterWindow& plot, wxPoint& at)
{
    if (!m_pointerKnown || &plot != m_watched)
        return ColumnUnderPointer(plot, at);
    if (WTPlugApp::Get().GetValueList().IsEmpty())
        return nullptr;
    // Only the place is cached: the hit test runs again, as the columns may have changed beneath a
    // still pointer.
    return ColumnAt(plot, m_pointer, at);
}

wxPlotterColumn* WTPlotPluginFrame::ColumnUnderPointer(wxPlotterWindow& plot, wxPoint& at)
{
    if (WTPlugApp::Get().GetValueList().IsEmpty())
        return nullptr;
    ++pointerQueries;
    const wxPoint mouse = plot.ScreenToClient(wxGetMousePosition());
    // Stored even when outside the plot; ColumnAt turns such a place down.
    if (&plot == m_watched) {
        m_pointer = mouse;
        m_pointerKnown = true;
    }
    return ColumnAt(plot, mouse, at);
}

wxPlotterColumn* WTPlotPluginFrame::ColumnAt(wxPlotterWindow& plot, const wxPoint& mouse, wxPoint& at)
{
    wxPlotterColumn* column = nullptr;
    // HitTest gets only x, so y must be checked here. A client width of 200 admits x from 0 to
    // 199.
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
