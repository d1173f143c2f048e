#include "plugin/orders/WTHarmApp.h"

#include "plugin/orders/WTHarmFrame.h"
#include "plugin/orders/WTHarmPlot.h"
#include "ui/WTTestHooks.h"

#include <wx/tokenzr.h>

namespace ovk {

bool WTHarmApp::OnInit()
{
    if (!Init(wxTRANSLATE("Harmonics")))
        return false;
    SetMaxValues(1);
    frame = new WTHarmFrame;
    SetTopWindow(frame);
    frame->Enable(false);
    frame->Show(true);
    AddTestCommands();
    return true;
}

void WTHarmApp::AddTestCommands()
{
    if (!WTTestHooks::IsActive())
        return;
    auto live = [this]() -> WTHarmFrame* { return frame && wxTopLevelWindows.Find(frame) ? frame : nullptr; };
    WTTestHooks::AddCommand("harm", [live](const wxString& rest) {
        if (WTHarmFrame* f = live())
            WTTestHooks::Report("harm", "token\t" + rest.BeforeFirst(' ') + "\n" + f->Describe());
    });
    WTTestHooks::AddCommand("wheel", [live](const wxString& rest) {
        WTHarmFrame* f = live();
        if (!f)
            return;
        long rotation = 0;
        rest.ToLong(&rotation);
        wxMouseEvent e(wxEVT_MOUSEWHEEL);
        e.m_wheelRotation = int(rotation);
        e.m_wheelDelta = 120;
        e.SetEventObject(f->GetPlot());
        f->GetPlot()->GetEventHandler()->ProcessEvent(e);
    });
    WTTestHooks::AddCommand("check", [live](const wxString& rest) {
        WTHarmFrame* f = live();
        if (!f)
            return;
        const wxArrayString w = wxStringTokenize(rest, " ");
        long id = 0, on = 0;
        if (w.size() > 0)
            w[0].ToLong(&id);
        if (w.size() > 1)
            w[1].ToLong(&on);
        wxCommandEvent e(wxEVT_MENU, int(id));
        e.SetInt(int(on));
        e.SetEventObject(f);
        f->GetEventHandler()->ProcessEvent(e);
    });
    WTTestHooks::AddCommand("size", [live](const wxString& rest) {
        WTHarmFrame* f = live();
        if (!f)
            return;
        const wxArrayString w = wxStringTokenize(rest, " ");
        long width = 0, height = 0;
        if (w.size() > 1 && w[0].ToLong(&width) && w[1].ToLong(&height))
            f->SetSize(int(width), int(height));
    });
}

} // namespace ovk

wxIMPLEMENT_APP(ovk::WTHarmApp);
