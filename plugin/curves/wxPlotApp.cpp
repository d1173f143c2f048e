#include "plugin/curves/wxPlotApp.h"

#include "plugin/curves/WTPlotFrame.h"
#include "plugin/curves/wxPlotWindow.h"
#include "plugin/framework/gui/WTPluginStart.h"
#include "appbase/modal/WTTestHooks.h"

#include <wx/tokenzr.h>

namespace ovk {

bool wxPlotApp::OnInit()
{
    m_frame = WTStartPlugin<WTPlotFrame>(*this, wxTRANSLATE("Plot"), 1, wxSize(600, 400));
    if (!m_frame)
        return false;
    AddTestCommands();
    return true;
}

namespace {

long Num(const wxArrayString& w, size_t i, long fallback = 0)
{
    return WTPluginStart::Number(w, i, fallback);
}

} // namespace

void wxPlotApp::AddTestCommands()
{
    if (!WTTestHooks::IsActive())
        return;
    auto frame = [this] { return WTPluginStart::Open(m_frame); };
    auto send = [frame](wxMouseEvent e) {
        WTPlotFrame* f = frame();
        if (!f)
            return;
        wxPlotWindow* plot = f->GetPlot();
        e.SetEventObject(plot);
        e.SetId(plot->GetId());
        plot->GetEventHandler()->ProcessEvent(e);
    };
    WTTestHooks::AddCommand("plot", [frame](const wxString& rest) {
        if (WTPlotFrame* f = frame())
            WTTestHooks::Report("plot", "token\t" + rest.BeforeFirst(' ') + "\n" + f->Describe());
    });
    WTTestHooks::AddCommand("plotmenu", [frame](const wxString& rest) {
        if (WTPlotFrame* f = frame())
            WTTestHooks::Report("plotmenu", "token\t" + rest.BeforeFirst(' ') + "\n" + f->DescribeContextMenu());
    });
    WTTestHooks::AddCommand("wheel", [send](const wxString& rest) {
        const wxArrayString w = wxStringTokenize(rest, " ");
        wxMouseEvent e(wxEVT_MOUSEWHEEL);
        e.m_wheelRotation = int(Num(w, 0));
        e.m_wheelDelta = 120;
        e.m_linesPerAction = 3;
        e.m_x = 50;
        e.m_y = 50;
        for (const wxString& m : w) {
            if (m == "ctrl")
                e.SetControlDown(true);
            if (m == "shift")
                e.SetShiftDown(true);
        }
        send(e);
    });
    WTTestHooks::AddCommand("key", [frame](const wxString& rest) {
        WTPlotFrame* f = frame();
        if (!f)
            return;
        long code = 0;
        rest.ToLong(&code);
        wxKeyEvent e(wxEVT_KEY_DOWN);
        e.m_keyCode = int(code);
        e.SetEventObject(f->GetPlot());
        f->GetPlot()->GetEventHandler()->ProcessEvent(e);
    });
    WTTestHooks::AddCommand("dclick", [send](const wxString&) {
        wxMouseEvent e(wxEVT_LEFT_DCLICK);
        e.m_x = 50;
        e.m_y = 50;
        send(e);
    });
    WTTestHooks::AddCommand("click", [send](const wxString& rest) {
        const wxArrayString w = wxStringTokenize(rest, " ");
        for (wxEventType t : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
            wxMouseEvent e(t);
            e.m_x = int(Num(w, 0, 50));
            e.m_y = int(Num(w, 1, 50));
            e.m_leftDown = t == wxEVT_LEFT_DOWN;
            send(e);
        }
    });
    WTTestHooks::AddCommand("drag", [send](const wxString& rest) {
        const wxArrayString w = wxStringTokenize(rest, " ");
        const int x0 = int(Num(w, 0)), y0 = int(Num(w, 1)), x1 = int(Num(w, 2)), y1 = int(Num(w, 3));
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.m_x = x0;
        down.m_y = y0;
        down.m_leftDown = true;
        send(down);
        wxMouseEvent move(wxEVT_MOTION);
        move.m_x = x1;
        move.m_y = y1;
        move.m_leftDown = true;
        send(move);
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.m_x = x1;
        up.m_y = y1;
        send(up);
    });
    WTTestHooks::AddCommand("view", [frame](const wxString& rest) {
        WTPlotFrame* f = frame();
        if (!f)
            return;
        const wxArrayString w = wxStringTokenize(rest, " ");
        f->GetPlot()->SetXZoom(int(Num(w, 0, 1)));
        f->GetPlot()->firstIndex = unsigned(Num(w, 1));
        f->GetPlot()->ClearFlags(wxPlotterWindow::OptionFollow);
        f->GetPlot()->Redraw(wxPlotterWindow::RedrawAll);
    });
}

} // namespace ovk

wxIMPLEMENT_APP(ovk::wxPlotApp);
