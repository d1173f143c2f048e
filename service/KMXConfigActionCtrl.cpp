#include "service/KMXConfigActionCtrl.h"

#include "service/KMXConfigCore.h"
#include "service/KMXConfigWorkers.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>

namespace ovk {

KMXConfigActionCtrl::KMXConfigActionCtrl() = default;

KMXConfigActionCtrl::~KMXConfigActionCtrl()
{
    // Not Abort: going away must not start a connect.
    StopRunning();
    m_worker.reset();
}

void KMXConfigActionCtrl::SetEventTarget(wxEvtHandler* target)
{
    m_target = target;
    m_poster.SetTarget(target, false);
}

void KMXConfigActionCtrl::SetWorker(int action, WorkerFactory factory)
{
    m_factories[action] = std::move(factory);
}

bool KMXConfigActionCtrl::IsIdle() const
{
    const bool searching = m_core != nullptr && m_core->GetSearch().IsRunning();
    return (!m_worker || !m_worker->IsRunning()) && !searching;
}

void KMXConfigActionCtrl::PostStatus(int code, const wxString& text)
{
    m_poster.PostMessage(code, text, 0, 0);
}

wxString KMXConfigActionCtrl::FileWildcard()
{
    return _("KMX Configuration Files") + "(*.kmx)|*.kmx";
}

wxString KMXConfigActionCtrl::DefaultFileName(const wxString& model, const wxString& serial, const wxDateTime& when)
{
    return DeviceFileName(model, serial, when, "kmx");
}

wxString KMXConfigActionCtrl::DeviceFileName(const wxString& model, const wxString& serial, const wxDateTime& when,
                                             const wxString& extension)
{
    wxString name = model + "_SN_" + serial + "_" + when.Format("%Y-%m-%d") + "_" + when.Format("%H:%M:%S") + "." +
                    extension;
    // The model and serial number come from the instrument's identification. A space would
    // have to be quoted wherever the name is typed or passed on.
    for (wxString::iterator it = name.begin(); it != name.end(); ++it) {
        const wxUniChar c = *it;
        if (c == ' ')
            *it = '_';
        else if (c < 0x20 || c == 0x7f || wxString("/\\:*?\"<>|").Find(c) != wxNOT_FOUND)
            *it = '-';
    }
    return name;
}

int KMXConfigActionCtrl::Refuse()
{
    PostStatus(-2, _("No action started."));
    return kNotStarted;
}

int KMXConfigActionCtrl::Launch(int action, std::unique_ptr<Thread> worker, const wxString& startText)
{
    if (!worker)
        return m_cancelled ? kNotStarted : Refuse();
    // Told before the worker runs: its own messages (and its end) must come after this one.
    PostStatus(2, startText);
    if (worker->Start() != 0)
        return Refuse();
    m_worker = std::move(worker);
    m_action = action;
    m_queued = 0;
    return kStarted;
}

int KMXConfigActionCtrl::StartSearch()
{
    // The search opens every port itself, the one of the core's link among them.
    m_core->CloseLink();
    DeviceSearch& search = m_core->GetSearch();
    search.SetEventTarget(m_target, false);
    m_core->SetSelected(-1);
    m_core->GetFoundDevices().Empty();
    // Told before the search runs: its own messages (and its end) must come after this one.
    PostStatus(2, _("Searching for KMX devices..."));
    if (search.Start(wxString(), wxString(), wxString(), wxString(), wxString(), wxString()) != 0)
        return Refuse();
    m_action = 1;
    m_queued = 0;
    return kStarted;
}

void KMXConfigActionCtrl::OnDeviceFound(const OVKEvent& event)
{
    if (m_core != nullptr && m_action == 1 && !m_worker)
        m_core->GetFoundDevices().Add(event.GetDeviceData());
}

int KMXConfigActionCtrl::StartConnect()
{
    DeviceDataArray& found = m_core->GetFoundDevices();
    if (found.GetCount() == 0) {
        m_queued = 0;
        PostStatus(-2, _("No devices found!\nCould not connect to any device."));
        return kNotStarted;
    }
    if (found.GetCount() == 1)
        m_core->SetSelected(0);
    const int selected = m_core->GetSelected();
    if (selected < 0 || static_cast<size_t>(selected) >= found.GetCount())
        return kNotStarted;
    PostStatus(2, _("Connecting..."));
    return Launch(2, std::make_unique<KMXConnectThread>(*m_core, m_target), _("Connecting..."));
}

int KMXConfigActionCtrl::StartDownload()
{
    KMXConfigDevice& device = m_core->GetLink();
    const wxString name = DefaultFileName(device.GetModel(), device.GetSerial(), wxDateTime::Now());
    const wxString path = m_ui ? m_ui->ChooseSaveFile(_("Choose a file to save"), name, FileWildcard()) : wxString();
    if (path.empty()) {
        // The user's own choice: told as an abort, not as an error.
        m_cancelled = true;
        PostStatus(0, _("No file selected!\nSaving aborted."));
        return kNotStarted;
    }
    return Launch(3, std::make_unique<KMXSaveThread>(*m_core, m_target, path), _("Downloading configuration..."));
}

int KMXConfigActionCtrl::StartUpload()
{
    if (!m_ui)
        return kNotStarted;
    if (m_core->GetUploadPath().empty()) {
        wxString first;
        wxDir here(wxGetCwd());
        if (here.IsOpened())
            here.GetFirst(&first, "*.kmx", wxDIR_FILES);
        const wxString path = m_ui->ChooseLoadFile(_("Choose a file to load"), first, FileWildcard());
        if (path.empty()) {
            m_ui->ShowError(_("No file selected.\nLoading aborted."), _("Error"));
            m_cancelled = true;
            m_core->SetUploadPath(wxString());
            return kNotStarted;
        }
        m_core->SetUploadPath(path);
    } else {
        if (!wxFileName::FileExists(m_core->GetUploadPath())) {
            m_ui->ShowError(wxString::Format(_("File %s not found.\nLoading aborted."), m_core->GetUploadPath()),
                            _("Error"));
            return kNotStarted;
        }
        if (!m_ui->AskYesNo(_("Do you really want to write the configuration to this device?"), _("Warning"))) {
            m_cancelled = true;
            return kNotStarted;
        }
    }
    auto worker = std::make_unique<KMXLoadThread>(*m_core, m_target);
    // Told before the worker runs: its own messages (and its end) must come after this one.
    PostStatus(2, _("Uploading configuration..."));
    if (worker->Start() != 0) {
        PostStatus(-2, _("Internal error."));
        return Refuse();
    }
    m_worker = std::move(worker);
    m_action = 4;
    m_queued = 0;
    return kStarted;
}

int KMXConfigActionCtrl::StartAction(int action)
{
    m_cancelled = false;
    if (action == 0)
        return kNoAction;
    // An action whose end event has not been handled yet still runs.
    if (!IsIdle() || m_action != 0) {
        m_queued = action;
        return kQueued;
    }
    if (m_core == nullptr || m_target == nullptr)
        return kNotStarted;
    const auto factory = m_factories.find(action);
    if (factory != m_factories.end())
        return Launch(action, factory->second(*m_core, m_target), wxString());
    switch (action) {
    case 1: return StartSearch();
    case 2: return StartConnect();
    case 3: return StartDownload();
    case 4: return StartUpload();
    default: return kNotStarted;
    }
}

bool KMXConfigActionCtrl::StopRunning()
{
    if (m_action == 1 && !m_worker && m_core != nullptr) {
        // Stopping waits for the probe in progress (at most one step of it) and frees the
        // search, so that OnThreadEnd finds none to wait for: the search ends as aborted.
        m_core->GetSearch().Stop();
        return true;
    }
    if (m_worker) {
        m_worker->Stop();
        return true;
    }
    return false;
}

int KMXConfigActionCtrl::Abort()
{
    if (StopRunning())
        return 0;
    if (m_core == nullptr || m_core->IsLinkOpen())
        return 1;
    if (m_core->GetFoundDevices().GetCount() == 1) {
        m_core->SetSelected(0);
        StartAction(2);
    }
    return 1;
}

int KMXConfigActionCtrl::OnThreadEnd(OVKEvent& event)
{
    // A probe thread's end is one interface of a search done, not the search.
    if (event.GetTag() > 0)
        return event.GetTag();
    const bool search = m_action == 1 && !m_worker;
    bool failed = event.GetCode() < 0;
    if (search) {
        // A stopped search is gone already: nothing to wait for is a failure too.
        if (m_core == nullptr || m_core->GetSearch().Wait() < 0)
            failed = true;
    } else if (m_worker) {
        m_worker->Wait();
    }
    if (failed) {
        m_queued = 0;
        if (m_core)
            m_core->SetUploadPath(wxString());
        // The worker's own reason comes first: "Action aborted." alone would not say why. A
        // search fails only by being stopped, which the user asked for.
        if (!search && !event.GetMessage().empty())
            PostStatus(-1, event.GetMessage());
        PostStatus(0, _("Action aborted."));
    } else if (search) {
        // The search's own end text is not for the user: what it found is.
        PostStatus(100, SearchOutcomeText(static_cast<int>(m_core->GetFoundDevices().GetCount())));
    } else if (m_worker) {
        PostStatus(100, event.GetMessage());
    }
    m_ended = search ? 1 : m_action;
    m_endedFailed = failed;
    if (m_action == 4 && m_core)
        m_core->SetUploadPath(wxString());
    m_worker.reset();
    m_action = 0;
    if (m_queued != 0) {
        const int next = m_queued;
        m_queued = 0;
        return StartAction(next);
    }
    return 0;
}

} // namespace ovk
