#include "plugin/setup/WTConfigApp.h"

#include "dialogdesc/KMXDHandler.h"
#include "dialogdesc/KMXDRemoteProtocol.h"
#include "dialogdesc/dialog/wxKMXDialog.h"
#include "dialogdesc/dialog/wxRemoteSetupPanel.h"
#include "plugin/framework/gui/WTPluginStart.h"
#include "plugin/setup/WTConfigFrame.h"
#include "appbase/modal/WTTestHooks.h"

#include <wx/choice.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

namespace ovk {

namespace {

// WATTORA_PLUGIN_PROBE_LIMIT_MS, when set to a number: the remote menus' probe waits that long
// for its reply (an end-to-end test cannot reach into the process to make it short).
void LoadProbeLimit()
{
    wxString text;
    long ms = 0;
    if (!wxGetEnv("WATTORA_PLUGIN_PROBE_LIMIT_MS", &text) || !text.ToLong(&ms) || ms <= 0 || ms > 600000)
        return;
    KMXRemoteLimits limits = KMXRemoteLimits::Get();
    limits.probeReadMs = int(ms);
    KMXRemoteLimits::Set(limits);
}

} // namespace

bool WTConfigApp::OnInit()
{
    LoadProbeLimit();
    // The frame comes first: the grant may arrive while the request's status is awaited.
    m_frame = WTStartPlugin<WTConfigFrame>(*this, wxTRANSLATE("Configuration"), 0);
    if (!m_frame)
        return false;
    m_proxy = std::make_unique<wxIOProxy>(wxIOProxy::AppPeer());
    m_frame->SetProxy(m_proxy.get());
    AddTestCommands();
    AskForInstrument();
    return true;
}

void WTConfigApp::AskForInstrument()
{
    const int opened = m_proxy->OpenDevice();
    WTConfigFrame* frame = WTPluginStart::Open(m_frame);
    if (!frame)
        return;
    if (opened == -1) {
        frame->ShowRefused();
    } else if (opened == wxIOProxy::kAwaiting) {
        // A controller held up (stopped, its window busy) answers late, but answers while the
        // link lives; the end of the link ends the program instead.
        frame->ShowAwaiting();
        SetLateStatusHandler([this](int code) {
            if (WTConfigFrame* f = WTPluginStart::Open(m_frame))
                f->OnLateAnswer(code);
        });
    }
}

void WTConfigApp::OnLinkAgain()
{
    // The first connection was closed before the controller greeted it: the request it
    // carried went with it.
    CallAfter([this] { AskForInstrument(); });
}

void WTConfigApp::OnClosing()
{
    if (WTConfigFrame* frame = WTPluginStart::Open(m_frame))
        frame->StopPages();
    // Closed, the proxy refuses the pages' questions; it goes with the program.
    if (m_proxy)
        m_proxy->CloseDevice();
}

int WTConfigApp::OnExit()
{
    m_proxy.reset();
    return WTPlugApp::OnExit();
}

void WTConfigApp::AddTestCommands()
{
    if (!WTTestHooks::IsActive())
        return;
    WTConfigFrame* frame = m_frame;
    WTTestHooks::AddCommand("setup", [frame](const wxString& rest) {
        if (WTConfigFrame* f = WTPluginStart::Open(frame))
            WTTestHooks::Report("setup", "token\t" + rest.BeforeFirst(' ') + "\n" + f->Describe());
    });
    WTTestHooks::AddCommand("setupchoose", [frame](const wxString& rest) {
        WTConfigFrame* f = WTPluginStart::Open(frame);
        if (!f || !f->GetSetup())
            return;
        const wxArrayString w = wxStringTokenize(rest, " ");
        wxKMXDialog* page = f->GetSetup()->GetPage(static_cast<size_t>(WTPluginStart::Number(w, 0)));
        auto* choice = page ? dynamic_cast<wxChoice*>(wxWindow::FindWindowById(
                                  KMXDWindowId(int(WTPluginStart::Number(w, 1))), page))
                            : nullptr;
        if (!choice)
            return;
        const int index = int(WTPluginStart::Number(w, 2));
        choice->SetSelection(index);
        wxCommandEvent e(wxEVT_CHOICE, choice->GetId());
        e.SetEventObject(choice);
        e.SetInt(index);
        e.SetString(choice->GetString(static_cast<unsigned>(index)));
        choice->ProcessWindowEvent(e);
    });
}

} // namespace ovk

wxIMPLEMENT_APP(ovk::WTConfigApp);
