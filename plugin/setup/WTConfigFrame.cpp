#include "plugin/setup/WTConfigFrame.h"

#include "dialogdesc/dialog/wxKMXDialog.h"
#include "dialogdesc/dialog/wxRemoteSetupPanel.h"
#include "plugin/framework/gui/WTPlugApp.h"
#include "plugin/framework/proxy/wxIOProxy.h"

#include <wx/busyinfo.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace ovk {

namespace {

// The page time limit; the instrument answers a description within it also while measuring.
constexpr int kPageTimeoutMs = 10000;
constexpr int kProbeAttempts = 3;

// While the pages load, a page that could not be fetched because the link to Wattora ended is
// no fault of the instrument: what the fetching logs once the link is gone gives way to one
// line that says Wattora went away.
class PageLoadLog : public wxLog
{
public:
    PageLoadLog() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~PageLoadLog() override
    {
        wxLog::SetActiveTarget(m_previous);
        if (!WTPlugApp::Get().IsLinked())
            wxLogWarning("%s", _("Wattora went away while the instrument's pages were loading; they cannot be "
                                 "shown."));
    }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override
    {
        if (m_previous && WTPlugApp::Get().IsLinked())
            m_previous->LogRecord(level, msg, info);
    }

private:
    wxLog* m_previous;
};

} // namespace

WTConfigFrame::WTConfigFrame() : WTPluginFrame(_("Configuration"), wxDefaultSize)
{
    SetPackageIcon("plugin_setup");
    CreateBars();
    auto* box = new wxBoxSizer(wxVERTICAL);
    m_notice = new wxStaticText(this, wxID_ANY, _("Waiting for the instrument..."), wxDefaultPosition,
                                wxDefaultSize, 0, "notice");
    box->Add(m_notice, 0, wxEXPAND | wxALL, 5);
    SetSizerAndFit(box);
}

void WTConfigFrame::ShowNotice(const wxString& text)
{
    if (m_configuring)
        return; // the pages stand: the grant came first
    m_notice->SetLabel(text);
    m_notice->Show();
    Layout();
    Fit();
}

void WTConfigFrame::ShowRefused()
{
    const wxString text = _("The controller did not give this plug-in the instrument: another plug-in "
                            "uses it, or a recording runs.");
    wxLogWarning("%s", text);
    ShowNotice(text);
}

void WTConfigFrame::ShowAwaiting()
{
    const wxString text = _("Wattora has not answered the request for the instrument yet; waiting "
                            "for its answer...");
    wxLogMessage("%s", text);
    ShowNotice(text);
}

void WTConfigFrame::OnLateAnswer(int code)
{
    if (code != 0)
        ShowRefused();
    else
        ShowNotice(_("Waiting for the instrument..."));
}

void WTConfigFrame::StopPages()
{
    if (m_setup)
        m_setup->StopPolling();
}

void WTConfigFrame::OnSourceChanged(WTEvent& event)
{
    event.Skip();
    const WTPlugApp& app = WTPlugApp::Get();
    const bool owner = app.GetSourceMode() == WTPlugApp::kExclusive && app.IsGranted();
    if (!owner) {
        // The instrument went to another plug-in, or back to the controller: nothing here can
        // reach it any more. While still waiting for the grant, other sources only pass by.
        if (m_configuring || app.GetSourceMode() == WTPlugApp::kExclusive) {
            if (m_setup)
                m_setup->StopPolling();
            Destroy();
        }
        return;
    }
    if (m_configuring)
        return; // a repeated grant: the pages stand already
    m_configuring = true;
    // The grant may come while the program waits for the controller's answer to its request
    // (an idle controller grants at once): the pages, which wait for the instrument in turn,
    // are built from the event loop, not inside that wait.
    CallAfter(&WTConfigFrame::StartPages);
}

void WTConfigFrame::StartPages()
{
    if (IsBeingDeleted() || !m_proxy || !m_proxy->IsOpen())
        return; // taken away again before the loop came to it: the frame is closing
    {
        PageLoadLog log;
        wxBusyInfo busy(_("Starting remote configuration..."), this);
        static const char lang[] = ":SYST:LANG OVK\n";
        static const char format[] = "*CLS;FRMT 0\n";
        m_proxy->Write(lang, sizeof lang - 1);
        m_proxy->Write(format, sizeof format - 1);
        m_notice->Hide();
        m_setup = new wxRemoteSetupPanel(this, m_proxy, kPageTimeoutMs);
        // Through the controller's relay the first answer can take longer than the probe's
        // limit on a busy desktop (over 3 s was seen): silence is asked again before the
        // instrument is taken for one without remote menus.
        m_setup->SetProbeAttempts(kProbeAttempts);
        m_setup->Start();
        GetSizer()->Add(m_setup, 1, wxEXPAND);
    }
    Layout();
    Fit();
    Refresh();
    Update();
}

wxString WTConfigFrame::Describe() const
{
    wxString out = "linknotice\t" + GetLinkNotice() + "\n";
    if (m_setup == nullptr)
        return out + "waiting\t" + m_notice->GetLabel() + "\n";
    wxNotebook* book = m_setup->GetNotebook();
    out << "supported\t" << (book ? 1 : 0) << "\npolling\t" << (m_setup->IsPolling() ? 1 : 0) << "\n";
    for (size_t i = 0; book && i < book->GetPageCount(); ++i)
        out << "page\t" << book->GetPageText(i) << "\t" << (m_setup->GetPage(i)->IsParsed() ? 1 : 0) << "\n";
    out << "status\t" << m_setup->GetStatus() << "\n";
    return out;
}

} // namespace ovk
