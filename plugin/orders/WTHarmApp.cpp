/*
 * Opens the harmonics window at start and, while test hooks are active, registers commands that
 * drive its plot and report its state. Each command asks for the window again when it runs and
 * does nothing if it gets none.
 */
#include "plugin/orders/WTHarmApp.h"

#include "plugin/framework/gui/WTPluginStart.h"
#include "plugin/orders/WTHarmFrame.h"
#include "plugin/orders/WTHarmPlot.h"
#include "appbase/modal/WTTestHooks.h"

#include <wx/tokenzr.h>

namespace ovk {

bool WTHarmApp::OnInit()
{
    frame = WTStartPlugin<WTHarmFrame>(*this, wxTRANSLATE("Harmonics"), 1);
    // Returning false from OnInit makes wxWidgets end the program without entering the event loop.
    if (!frame)
        return false;
    AddTestCommands();
    return true;
}

void WTHarmApp::AddTestCommands()
{
    if (!WTTestHooks::IsActive())
        return;
    // Captures the application, not the window, so the frame member is read when a command runs.
    auto live = [this] { return WTPluginStart::Open(frame); };
    WTTestHooks::AddCommand("harm", [live](const wxString& rest) {
        if (WTHarmFrame* f = live())
            WTTestHooks::Report("harm", "token\t" + rest.BeforeFirst(' ') + "\n" + f->Describe());
    });
    WTTestHooks::AddCommand("wheel", [live](const wxString& rest) {
        WTHarmFrame* f = live();
        if (!f)
            return;
        wxMouseEvent e(wxEVT_MOUSEWHEEL);
        e.m_wheelRotation = int(WTPluginStart::Number(wxStringTokenize(rest, " "), 0));
        e.m_wheelDelta = 120;
        // The event goes to the plot because the frame binds its wheel handler there. That handler
        // uses only the sign of the rotation: -120 zooms in one step, and so does -240.
        e.SetEventObject(f->GetPlot());
        f->GetPlot()->GetEventHandler()->ProcessEvent(e);
    });
    WTTestHooks::AddCommand("xzoom", [live](const wxString& rest) {
        if (WTHarmFrame* f = live()) {
            f->GetPlot()->SetXZoom(int(WTPluginStart::Number(wxStringTokenize(rest, " "), 0, 1)));
            f->UpdateRange();
        }
    });
    WTTestHooks::AddCommand("pointer", [live](const wxString& rest) {
        if (WTHarmFrame* f = live()) {
            const wxArrayString w = wxStringTokenize(rest, " ");
            f->GetPlot()->WarpPointer(int(WTPluginStart::Number(w, 0)), int(WTPluginStart::Number(w, 1)));
        }
    });
}

} // namespace ovk

wxIMPLEMENT_APP(ovk::WTHarmApp);
