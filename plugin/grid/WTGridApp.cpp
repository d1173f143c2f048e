#include "plugin/grid/WTGridApp.h"

#include "plugin/grid/WTGridFrame.h"
#include "ui/WTTestHooks.h"

#include <wx/tokenzr.h>

namespace ovk {

bool WTGridApp::OnInit()
{
    if (!Init(wxTRANSLATE("Table")))
        return false;
    SetMaxValues(0);
    m_frame = new WTGridFrame;
    SetTopWindow(m_frame);
    m_frame->Enable(false);
    m_frame->SetSize(-1, -1, 400, 300);
    m_frame->Show(true);
    AddTestCommands();
    return true;
}

void WTGridApp::AddTestCommands()
{
    if (!WTTestHooks::IsActive())
        return;
    WTTestHooks::AddCommand("grid", [this](const wxString& rest) {
        wxArrayString words = wxStringTokenize(rest, " ");
        if (words.empty() || !m_frame || !wxTopLevelWindows.Find(m_frame))
            return;
        const wxString token = words[0];
        words.RemoveAt(0);
        WTTestHooks::Report("grid", "token\t" + token + "\n" + m_frame->Describe(words));
    });
    WTTestHooks::AddCommand("follow", [this](const wxString& rest) {
        if (!m_frame || !wxTopLevelWindows.Find(m_frame))
            return;
        wxCommandEvent event(wxEVT_MENU, WTGridFrame::kCmdFollow);
        event.SetInt(wxString(rest).Trim() == "1" ? 1 : 0);
        event.SetEventObject(m_frame);
        m_frame->GetEventHandler()->ProcessEvent(event);
    });
}

} // namespace ovk

wxIMPLEMENT_APP(ovk::WTGridApp);
