#include "controller/core/WTRecordingControl.h"

#include "controller/core/WTCtrlMode.h"
#include "controller/core/WTRecordingOwner.h"
#include "controller/core/WTRequestList.h"
#include "core/WTRecordFile.h"
#include "core/WTRecordHeaderBase.h"
#include "appbase/WTHtmlText.h"

#include <wx/filename.h>
#include <wx/intl.h>

namespace ovk {

bool WTRecordingControl::AddTriggerValues(const WTRequest& request)
{
    if (m_session.AddControllerValue(request) != WTRequestList::RESULT_QUERY_FULL)
        return true;
    m_session.LogError(_("The measuring values needed for the programmed events cannot be added, because the "
                       "measuring value queue is full. Please remove some measuring values first."));
    m_session.ClearFlags(WTCtrlMode::kEventRecording);
    return false;
}

bool WTRecordingControl::CheckRecordingValues()
{
    if (!(m_session.GetFlags() & WTCtrlMode::kEventRecording))
        return true;
    if (!m_session.HasDeviceCommands()) {
        m_session.LogError(_("You must request some measuring values first for recording."));
        return false;
    }
    if (GetOwner().ShowProgrammingDialog(m_session.GetBlockRequests()) != wxID_OK) {
        m_session.ClearFlags(WTCtrlMode::kEventRecording);
        return false;
    }
    if (m_session.HasDigitalInputsTriggers()) {
        const std::vector<int> channels = m_session.IsKMX2() ? std::vector<int>{-1} : std::vector<int>{1, 2};
        for (int channel : channels) {
            WTRequest request;
            if (m_session.MakeCatalogueRequest("DIST", channel, request) && !AddTriggerValues(request))
                return false;
        }
    }
    for (const WTRequest& request : m_session.GetMeasuringValueRequests())
        if (!AddTriggerValues(request))
            return false;
    return true;
}

void WTRecordingControl::StartRecording(int)
{
    if (!CheckRecordingValues())
        return;
    wxString path, comment;
    if (!GetOwner().ShowRecordingDialog(m_session.GetBlockRequests(), path, comment))
        return;
    WTRecordFile* file = m_session.CreateRecordFile(path);
    if (file == nullptr) {
        m_session.LogError(wxString::Format(_("Failed to start record mode. File '%s' could not be used for writing!"),
                                          HtmlEscape(path)));
        return;
    }
    // The comment goes to disk before the first row: a crash later must not lose it.
    if (file->GetHeader()) {
        file->GetHeader()->SetComment(comment);
        if (!file->WriteHeader()) {
            m_session.LogError(wxString::Format(_("Failed to start record mode. File '%s' could not be used for writing!"),
                                              HtmlEscape(path)));
            return;
        }
    }
    m_session.SetFlags(WTCtrlMode::kRecordStartPending | WTCtrlMode::kRestartPending);
    m_session.ClearFlags(WTCtrlMode::kPaused);
    m_session.StopPlugins();
    GetOwner().CollapsePluginPanel();
}

void WTRecordingControl::OpenRecording(const wxString& given)
{
    // The file is chosen and opened before anything changes: a cancelled choice or a file
    // that cannot be read must not leave the controller without a mode.
    const wxString path = given.empty() ? ChooseRecording() : given;
    if (path.empty())
        return;
    m_session.SetRecordFolder(wxFileName(path).GetPath());
    wxString why;
    WTRecordFile* file = m_session.OpenRecordFile(path, why);
    if (file == nullptr) {
        ReportNotOpened(path, why);
        return;
    }
    m_session.SetMode(WTCtrlMode::kNone);
    m_session.SendNoSource();
    if (!file->CheckRowCount() &&
        GetOwner().AskYesNo(_("The recording you have loaded seems to be inconsistent.\nIf this is caused by hardware "
                           "or software failure, it can probably be corrected.\nShould the recording be recovered?"),
                         _("Inconsistent recording")))
        file->Finish();
    if (file->GetHeader() && IsVersionOlder(file->GetHeader()->GetVersion(), kCurrentRecordingVersion) &&
        GetOwner().AskYesNo(_("The recording has been made with an older version of Wattora and must be updated.\nAfter "
                           "this it cannot be read with older versions.\nShould the recording be updated?"),
                         _("Outdated recording file")))
        file->RepairTimeColumns();
    m_session.SetFlags(WTCtrlMode::kViewRecordPending | WTCtrlMode::kRestartPending);
    m_session.ClearFlags(WTCtrlMode::kPaused);
    m_session.StopPlugins();
}

wxString WTRecordingControl::ChooseRecording()
{
    return GetOwner().AskRecordingToOpen(m_session.GetRecordFolder());
}

bool WTRecordingControl::CheckOpens(const wxString& path)
{
    m_session.SetRecordFolder(wxFileName(path).GetPath());
    WTRecordFile probe;
    if (probe.Open(path))
        return true;
    ReportNotOpened(path, probe.GetLastError());
    return false;
}

void WTRecordingControl::ReportNotOpened(const wxString& path, wxString why)
{
    // Permissions are only one cause: a file that is no recording at all says what it is.
    wxString text = wxString::Format(
        _("Error opening file <i>%s</i>. Please check that you have permissions to access the file!"),
        HtmlEscape(path));
    // The reason is a clause of this sentence: its own full stop would make two.
    while (why.EndsWith("."))
        why.RemoveLast();
    if (!why.empty())
        text += " " + wxString::Format(_("Reason: %s."), HtmlEscape(why));
    m_session.LogError(text);
}

// Trigger events are queued by the acquisition thread; one that arrives after the event
// recording ended (or in another kind of recording) changes nothing. Nor does one that arrives
// while the recording is being stopped (paused): a measured-value trigger fires at every cycle
// its comparison holds, and a second stop would ask the plug-ins for a second acknowledgement
// in the middle of the first phase.
bool WTRecordingControl::IsEventRecordingRunning() const
{
    const int32_t flags = m_session.GetFlags();
    return m_session.GetMode() == WTCtrlMode::kRecording && (flags & WTCtrlMode::kEventRecording) &&
           !(flags & WTCtrlMode::kPaused);
}

void WTRecordingControl::OnTriggerStart()
{
    if (!IsEventRecordingRunning())
        return;
    m_session.SetWriteEveryCycle(true);
    if (WTRecordFile* file = m_session.GetRecordFile())
        GetOwner().ShowRecordingToFile(file->GetPath());
}

void WTRecordingControl::OnTriggerStop()
{
    if (!IsEventRecordingRunning())
        return;
    m_session.SetWriteEveryCycle(false);
    m_session.SetFlags(WTCtrlMode::kPaused);
    m_session.ClearFlags(WTCtrlMode::kStepRecording);
    m_session.StopPlugins();
}

bool WTRecordingControl::IsVersionOlder(const wxString& version, const wxString& than)
{
    auto parts = [](const wxString& v, long& major, long& minor) {
        major = minor = 0;
        v.BeforeFirst('.').ToLong(&major);
        v.AfterFirst('.').ToLong(&minor);
    };
    long a = 0, b = 0, c = 0, d = 0;
    parts(version, a, b);
    parts(than, c, d);
    return a != c ? a < c : b < d;
}

} // namespace ovk
