#include "plugin/grid/WTGridApp.h"

#include "plugin/framework/gui/WTPluginStart.h"
#include "plugin/grid/WTGridFrame.h"
#include "plugin/grid/WTGridView.h"
#include "appbase/modal/WTTestHooks.h"

#include <wx/tokenzr.h>

namespace ovk {

bool WTGridApp::OnInit()
{
    // Nothing in this program updates its menus or tools from update-UI events, yet the
    // toolkit would send one to every window after each burst of events (the refresh ticks,
    // the live values): some 4 % of what the program spends while nothing on screen changes.
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
    m_frame = WTStartPlugin<WTGridFrame>(*this, wxTRANSLATE("Table"), 0, wxSize(400, 300));
    if (!m_frame)
        return false;
    AddTestCommands();
    return true;
}

void WTGridApp::AddTestCommands()
{
    if (!WTTestHooks::IsActive())
        return;
    WTTestHooks::AddCommand("grid", [this](const wxString& rest) {
        wxArrayString words = wxStringTokenize(rest, " ");
        if (words.empty() || !WTPluginStart::Open(m_frame))
            return;
        const wxString token = words[0];
        words.RemoveAt(0);
        // The paints the table asked for are done before they are counted: the toolkit paints
        // at a lower priority than the timer that runs this, so on a loaded machine a refresh
        // asked for long ago may still be waiting when the report is made.
        m_frame->GetGrid()->GetGridWindow()->Update();
        WTTestHooks::Report("grid", "token\t" + token + "\n" + m_frame->Describe(words));
    });
    // Brings a row into view as the cursor keys do (no scroll event).
    WTTestHooks::AddCommand("showrow", [this](const wxString& rest) {
        long row = -1;
        if (!WTPluginStart::Open(m_frame) || !wxString(rest).Trim().ToLong(&row) || row < 0 ||
            row >= m_frame->GetGrid()->GetNumberRows())
            return;
        // The scroll range as far as the rows go, as the scroll bar has it after a while.
        m_frame->GetGrid()->CatchUpScrollRange();
        m_frame->GetGrid()->MakeCellVisible(int(row), 0);
    });
    WTTestHooks::AddCommand("follow", [this](const wxString& rest) {
        if (!WTPluginStart::Open(m_frame))
            return;
        wxCommandEvent event(wxEVT_MENU, WTGridFrame::kCmdFollow);
        event.SetInt(wxString(rest).Trim() == "1" ? 1 : 0);
        event.SetEventObject(m_frame);
        m_frame->GetEventHandler()->ProcessEvent(event);
    });
}

} // namespace ovk

wxIMPLEMENT_APP(ovk::WTGridApp);
