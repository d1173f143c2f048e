#include "controller/core/WTCtrlSession.h"

#include "controller/core/WTHostEvents.h"
#include "controller/core/WTPluginConnection.h"
#include "appbase/WTHtmlText.h"
#include "core/WTMessage.h"
#include "core/WTRecordFile.h"
#include "core/WTRecordHeaderBase.h"
#include "instrument/drivers/WTKMXBase.h"
#include "instrument/OVKEvent.h"

#include <wx/datetime.h>
#include <wx/intl.h>
#include <wx/utils.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ovk {

WTCtrlSession::WTCtrlSession(WTCtrlSessionView* view, wxEvtHandler* configTarget)
    : m_view(view),
      m_connection(*this, m_mode, m_measuringMode, m_catalogue, m_configCore, m_actionCtrl),
      m_dataPath(*this),
      m_host(*this),
      m_values(*this, m_dataPath.GetRequestList())
{
    // The reader threads, the server and the watchdog post here; the host handles their
    // events on the GUI thread.
    Bind(WTEVT_PLUGIN_ACCEPTED, &WTPluginHost::OnPluginAccepted, &m_host);
    Bind(WTEVT_PLUGIN_REFUSED, &WTPluginHost::OnPluginRefused, &m_host);
    Bind(WTEVT_PLUGIN_GONE, &WTPluginHost::OnPluginGone, &m_host);
    Bind(WTEVT_PROGRAM_ENDED, &WTPluginHost::OnViewerEnded, &m_host);
    Bind(WTEVT_PLUGIN_MESSAGE, &WTPluginHost::OnPluginMessage, &m_host);
    Bind(WTEVT_WATCHDOG_PING, &WTPluginHost::OnWatchdogPing, &m_host);
    Bind(WTEVT_WATCHDOG_REPORT, &WTPluginHost::OnPluginsBlocked, &m_host);
    Bind(WTEVT_FETCH_ENDED, &WTCtrlSession::OnFetchEnded, this);
    m_heldDeviceTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { TakeHeldDevice(); });
    m_mode.SetFlagsExactly(WTCtrlMode::kStopped);
    m_actionCtrl.SetCore(&m_configCore);
    m_actionCtrl.SetEventTarget(configTarget ? configTarget : this);
    m_triggers.SetEventHandler(configTarget ? configTarget : this);
}

WTCtrlSession::~WTCtrlSession()
{
    Shutdown();
    m_exclusivePlugin = nullptr;
}

bool WTCtrlSession::CreateSharedMemory()
{
    const bool created = m_shm.Create(wxSHMBase::kBlockSize);
    m_mode.SetRestricted(!created);
    m_mode.SetMode(created ? WTCtrlMode::kConfig : WTCtrlMode::kNone);
    return created;
}

void WTCtrlSession::GetPluginPortRange(int& first, int& last)
{
    first = kFirstPluginPort;
    last = kLastPluginPort;
    wxString range;
    long a = 0;
    long b = 0;
    if (wxGetEnv(kPortRangeVariable, &range) && range.BeforeFirst('-').ToLong(&a) &&
        range.AfterFirst('-').ToLong(&b) && 0 < a && a <= b && b < 65536) {
        first = static_cast<int>(a);
        last = static_cast<int>(b);
    }
}

bool WTCtrlSession::ArePluginPortsTaken()
{
    int first = 0;
    int last = 0;
    GetPluginPortRange(first, last);
    for (int port = first; port <= last; ++port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        const int err = errno;
        ::close(fd);
        if (bound || err != EADDRINUSE)
            return false;
    }
    return true;
}

bool WTCtrlSession::OpenPluginServer()
{
    int first = 0;
    int last = 0;
    GetPluginPortRange(first, last);
    return m_host.OpenServer(first, last);
}

// --- the recording file ------------------------------------------------------------------

void WTCtrlSession::ReplaceRecordFile(std::unique_ptr<WTRecordFile> file)
{
    m_recordFile = std::move(file);
}

void WTCtrlSession::CloseRecordFile()
{
    if (m_recordFile && m_mode.GetMode() == WTCtrlMode::kRecording && !m_recordFile->Save())
        ReportToUser(kDebug, m_recordFile->GetLastError());
    m_recordFile.reset();
}

// --- the controller's own transitions ----------------------------------------------------

bool WTCtrlSession::IsIdle() const
{
    return m_mode.GetMode() == WTCtrlMode::kConfig && !IsMeasuring();
}

bool WTCtrlSession::CanTakeDevice() const
{
    // Plug-ins that wait, paused, for an instrument that was lost keep their values: the
    // instrument may come back under them. Only a run in progress holds the link.
    const int mode = m_mode.GetMode();
    const bool paused = mode == WTCtrlMode::kInteractive && !IsInstrumentConnected();
    return (mode == WTCtrlMode::kConfig || paused) && !IsMeasuring() &&
           !m_mode.HasFlags(WTCtrlMode::kStopAckAwaited);
}

void WTCtrlSession::ChooseFoundDevice(const DeviceData& device)
{
    m_heldDeviceTimer.Stop();
    const int mode = m_mode.GetMode();
    const bool paused = mode == WTCtrlMode::kInteractive && !IsInstrumentConnected();
    if (m_mode.HasFlags(WTCtrlMode::kStopAckAwaited) && (mode == WTCtrlMode::kConfig || paused) && !IsMeasuring()) {
        // The stop is timed: a plug-in that never answers is detached, and the wait ends.
        m_heldDevice = device;
        m_heldDeviceTimer.Start(kHeldDevicePollMs);
        return;
    }
    m_connection.ChooseDevice(device, CanTakeDevice());
    RefreshCommandStates();
}

void WTCtrlSession::TakeHeldDevice()
{
    if (m_mode.HasFlags(WTCtrlMode::kStopAckAwaited) && !IsMeasuring())
        return;
    m_heldDeviceTimer.Stop();
    const DeviceData device = m_heldDevice;
    m_heldDevice = DeviceData();
    // Connected meanwhile (another search's instrument), or a run started: nothing to take.
    if (!IsInstrumentConnected())
        ChooseFoundDevice(device);
}

void WTCtrlSession::GoIdle()
{
    GetRun().SendToAllPlugins(WTPROTOCOL_IDLE);
    m_mode.SetMode(WTCtrlMode::kConfig);
    m_mode.SetFlags(WTCtrlMode::kPaused);
    m_mode.ClearFlags(WTCtrlMode::kRestartPending);
    if (m_view)
        m_view->ShowIdle(IsDeviceConnected());
    if (m_clockSetPending && !IsMeasuring()) {
        m_clockSetPending = false;
        m_connection.SetDeviceClock(wxDateTime::Now());
    }
}

void WTCtrlSession::PauseAll()
{
    if (m_mode.HasAnyFlag(WTCtrlMode::kClosing | WTCtrlMode::kPaused))
        return;
    m_mode.SetFlags(WTCtrlMode::kPaused);
    m_mode.ClearFlags(WTCtrlMode::kStepRecording);
    GetRun().StopPlugins();
}

void WTCtrlSession::ReadDeviceErrors()
{
    m_communicationError = true;
    m_mode.SetFlags(WTCtrlMode::kPaused);
    // The continuation after the acknowledgements reports the error.
    GetRun().StopPlugins();
    // A link that takes no command any more is gone however the run ended (a silent or broken
    // stream can be the last the instrument sent before its cable was pulled): it is told as
    // lost and let go, as a failed read is.
    if (IsDeviceConnected() && !m_connection.ReadDeviceErrorList()) {
        TellInstrumentLost();
        StopFetch();
        ReleaseDevice();
    }
}

void WTCtrlSession::TellInstrumentLost()
{
    // A link that did not reopen after it was lent is lost as well.
    if (m_lossTold || GetCurrentDriver() == nullptr)
        return;
    m_lossTold = true;
    // The port and the time make every loss a line of its own: the log folds a repeated
    // text into the earlier line, and its bubble would not come again.
    const wxString port = GetCurrentDriver()->GetDeviceData().GetPort();
    ReportToUser(kError, wxString::Format(_("The connection to the instrument at <i>%s</i> was lost (%s)."),
                                          HtmlEscape(port), wxDateTime::Now().FormatTime()));
}

void WTCtrlSession::WatchIdleLink(bool mayRelease)
{
    // While measuring the acquisition thread notices the end itself, and during a
    // configuration action the link is lent.
    if (m_shutDown || IsMeasuring() || m_actionCtrl.GetRunningAction() != 0 || !IsDeviceConnected())
        return;
    WTKMXBase* driver = GetCurrentDriver();
    if (!driver->IsHungUp())
        return;
    if (!m_lossShownHeld) {
        TellInstrumentLost();
        ReportToUser(kDebug, driver->GetLastError());
    }
    if (!mayRelease) {
        // A dialog keeps the driver until it closes, but the user sees the loss now (once).
        if (!m_lossShownHeld)
            ShowDeviceState(driver->GetDeviceData(), false);
        m_lossShownHeld = true;
        return;
    }
    ReleaseDevice();
}

void WTCtrlSession::LinkLost()
{
    TellInstrumentLost();
    ReleaseDevice();
}

void WTCtrlSession::Disconnect()
{
    m_heldDeviceTimer.Stop();
    m_mode.SetFlags(WTCtrlMode::kPaused);
    m_mode.ClearFlags(WTCtrlMode::kRestartPending);
    GetRun().StopPlugins();
    StopFetch();
    ReleaseDevice();
}

void WTCtrlSession::ReleaseDevice()
{
    // A link found gone while the plug-ins were being stopped is released already: the panel
    // keeps showing that instrument, not connected.
    m_lossShownHeld = false;
    if (WTKMXBase* driver = GetCurrentDriver()) {
        const DeviceData last = driver->GetDeviceData();
        m_connection.CloseDevice();
        ShowDeviceState(last, false);
    }
    if (m_view)
        m_view->ShowDisconnected();
    RefreshCommandStates();
}

bool WTCtrlSession::SetDeviceClock(const wxDateTime& when)
{
    if (!IsDeviceConnected())
        return false;
    // The acquisition thread is the only reader of the link while measuring: the clock is
    // set once measuring has stopped.
    if (IsMeasuring()) {
        m_clockSetPending = true;
        ReportToUser(kMessage, _("The KMX clock is set when measuring stops."));
        return false;
    }
    return m_connection.SetDeviceClock(when);
}

bool WTCtrlSession::StartConfigAction(int action)
{
    return m_connection.StartConfigAction(action) == KMXConfigActionCtrl::kStarted;
}

bool WTCtrlSession::EndConfigAction(OVKEvent& event)
{
    if (event.GetTag() > 0)
        return true;
    m_actionCtrl.OnThreadEnd(event);
    return m_connection.ContinueConfigAction();
}

void WTCtrlSession::DeleteAllPlugins()
{
    // Each connection's socket is shut down, its reader joined, the record freed; the request
    // list drops the plug-ins' bookkeeping.
    for (WTPluginConnection* plugin : m_host.GetConnections())
        GetRequestList().RemovePlugin(plugin);
    m_exclusivePlugin = nullptr;
    m_host.DeleteAllPlugins();
}

void WTCtrlSession::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_heldDeviceTimer.Stop();
    // Nothing may use the link, the driver or a connection once they are gone: every thread
    // that reads or writes them stops first.
    StopFetch();
    m_actionCtrl.StopRunning();
    // A configuration action that was cut short still has the instrument on its own link.
    if (m_configCore.IsLinkOpen()) {
        m_configCore.SendCommand("GTL");
        m_configCore.CloseLink();
    }
    DeleteAllPlugins();
    // A recording cut short by the end of the session is saved, not left for recovery.
    CloseRecordFile();
    m_connection.CloseDevice();
    m_host.StopWatchdog();
    if (!m_mode.IsRestricted())
        m_shm.CloseSemaphores();
}

void WTCtrlSession::OnFetchEnded(WTEvent& event)
{
    const bool lost = event.GetInt() == WTFetch::END_READ_ERROR;
    if (lost)
        TellInstrumentLost();
    else
        ReportToUser(kError, WTMeasuringRun::DescribeEnd(event.GetInt(), event.GetString()));
    if (!event.GetString().empty() && event.GetInt() != WTFetch::END_UNREADABLE)
        ReportToUser(kDebug, event.GetString());
    if (lost) {
        // The link itself is gone (unplugged, switched off): there is no error list to read,
        // and the instrument is shown as not connected, so that one Reconnect brings it back
        // under the plug-ins and values that stay.
        m_communicationError = true;
        Disconnect();
        return;
    }
    ReadDeviceErrors();
}

wxString WTCtrlSession::DescribeState() const
{
    wxString state;
    state << "mode=" << m_mode.GetMode() << "\n";
    state << "previousmode=" << m_mode.GetPreviousMode() << "\n";
    state << "flags=" << m_mode.GetFlags() << "\n";
    state << "restricted=" << m_mode.GetRestricted() << "\n";
    // The live hand-over's writer: cycles written for nobody, its waits for readers (ms).
    const wxSHM::WriterCounts writer = m_shm.GetWriterCounts();
    state << "handover=" << static_cast<unsigned long long>(writer.keptBack) << " "
          << wxString::Format("%.1f %.1f", writer.waitedMs, writer.longestWaitMs) << "\n";
    // Each pair of the run, and of the last run that ended: number, cycles taken and missed,
    // its longest take (ms), the run's cycles while it was live.
    const auto pairs = [&state](const char* key, const std::vector<wxSHM::PairCounts>& counts) {
        state << key << "=";
        for (const wxSHM::PairCounts& pair : counts)
            state << wxString::Format("%u:%llu:%llu:%.0f:%llu;", pair.number,
                                      static_cast<unsigned long long>(pair.taken),
                                      static_cast<unsigned long long>(pair.missed), pair.longestTakeMs,
                                      static_cast<unsigned long long>(pair.cycles));
        state << "\n";
    };
    pairs("pairs", m_shm.GetPairCounts());
    pairs("lastpairs", m_shm.GetLastRunCounts());
    return state;
}

// --- WTCtrlModeOwner, WTInstrumentOwner --------------------------------------------------

void WTCtrlSession::ShowModeText(const wxString& text)
{
    if (m_view)
        m_view->ShowModeText(text);
}

bool WTCtrlSession::IsInstrumentConnected() const
{
    return IsDeviceConnected();
}

void WTCtrlSession::ShowDeviceState(const DeviceData& device, bool connected)
{
    if (connected)
        m_lossTold = false; // a new connection, whose loss is told again
    if (m_view)
        m_view->ShowDeviceState(device, connected);
}

void WTCtrlSession::ShowDeviceProblem(const DeviceData& device, const wxString& problem)
{
    if (m_view)
        m_view->ShowDeviceProblem(device, problem);
}

void WTCtrlSession::ReportToUser(int level, const wxString& text)
{
    if (m_view)
        m_view->ReportToUser(level, text);
}

void WTCtrlSession::RefreshCommandStates()
{
    if (m_view)
        m_view->RefreshCommandStates();
}

void WTCtrlSession::ShowBusy(const wxString& text)
{
    if (m_view)
        m_view->ShowBusy(text);
}

void WTCtrlSession::SuspendWatchdog(bool suspend)
{
    if (WTWatchdog* watchdog = m_host.GetWatchdog())
        watchdog->SetSuspended(suspend);
}

// --- WTPluginHostOwner -------------------------------------------------------------------

int WTCtrlSession::CheckPermission(int kind, WTPluginConnection& plugin)
{
    return m_mode.CheckPermission(kind, &plugin);
}

int WTCtrlSession::GetMeasuringMode() const
{
    return IsInstrumentConnected() ? m_measuringMode.GetNumber() : -1;
}

void WTCtrlSession::WriteInstrument(const void* bytes, size_t n)
{
    // A lent line is its holder's: a stop of the plug-ins meanwhile (one that closes) has no
    // run to stop and must not land in the holder's exchange.
    if (IsInstrumentLent())
        return;
    if (WTKMXBase* driver = GetCurrentDriver())
        driver->Write(wxString(static_cast<const char*>(bytes), wxConvISO8859_1, n), static_cast<int>(n));
}

std::vector<int> WTCtrlSession::AddValues(const std::vector<WTRequest>& requests, WTPluginConnection* plugin,
                                          bool flag)
{
    return m_values.AddValues(requests, plugin, flag);
}

int WTCtrlSession::RemoveValue(const WTRequest& request, WTPluginConnection* plugin)
{
    return m_values.RemoveValue(request, plugin);
}

void WTCtrlSession::DropPluginRequests(WTPluginConnection& plugin)
{
    GetRequestList().RemovePlugin(&plugin);
}

bool WTCtrlSession::HasRequestBlocks() const
{
    return !GetRequestList().IsEmpty();
}

bool WTCtrlSession::GetPairMissed(int32_t pair, uint64_t& missed) const
{
    for (const wxSHM::PairCounts& counts : m_shm.GetPairCounts()) {
        if (static_cast<int32_t>(counts.number) == pair) {
            missed = counts.missed;
            return true;
        }
    }
    return false;
}

bool WTCtrlSession::GetEndedPairMissed(int32_t pair, uint64_t& missed) const
{
    wxSHM::PairCounts counts;
    if (pair < 0 || !m_shm.GetEndedPairCounts(static_cast<unsigned>(pair), counts))
        return false;
    missed = counts.missed;
    return true;
}

std::vector<WTPluginConnection*> WTCtrlSession::GetRequesters() const
{
    const auto& set = GetRequestList().GetRequesters();
    // In connection order, so that the pair numbers follow the plug-ins' numbers.
    std::vector<WTPluginConnection*> out;
    for (WTPluginConnection* plugin : m_host.GetConnections())
        if (set.count(plugin))
            out.push_back(plugin);
    return out;
}

std::vector<std::pair<int32_t, int32_t>> WTCtrlSession::GetLayout(WTPluginConnection& plugin) const
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const wxSHMRange& range : GetRequestList().GetLayout(&plugin))
        out.emplace_back(range.offset, range.count);
    return out;
}

std::vector<WTRequest> WTCtrlSession::GetConfigurationRequests() const
{
    const int mode = GetMode();
    if ((mode == WTCtrlMode::kRecording || mode == WTCtrlMode::kViewRecord) && m_recordFile)
        return m_recordFile->GetRequests();
    std::vector<WTRequest> out;
    for (const WTRequestBlock* block : GetRequestList().GetBlocks())
        out.push_back(block->request);
    return out;
}

int WTCtrlSession::GetValueCount() const
{
    return GetRequestList().GetValueCount();
}

wxString WTCtrlSession::GetRecordingPath() const
{
    return m_recordFile ? m_recordFile->GetPath() : wxString();
}

void WTCtrlSession::StampRecordingDate()
{
    if (!m_recordFile || !m_recordFile->GetHeader())
        return;
    m_recordFile->GetHeader()->SetDate(static_cast<int64_t>(wxDateTime::Now().GetTicks()));
    // On disk before the first row, as the comment is: a recording whose controller ends
    // without saving keeps its start date when it is recovered. The rows do not depend on it,
    // so a failed rewrite is told and the recording goes on (its save writes the header again).
    if (!m_recordFile->WriteHeader())
        ReportToUser(kWarning, wxString::Format(_("The start time of the recording could not be written to '%s': %s"),
                                                HtmlEscape(m_recordFile->GetPath()),
                                                HtmlEscape(m_recordFile->GetLastError())));
}

bool WTCtrlSession::SaveRecording()
{
    return m_recordFile && m_recordFile->Save();
}

void WTCtrlSession::ResetAssembler()
{
    GetAssembler().Reset(GetRequestList().GetBlocks());
}

void WTCtrlSession::AttachRecordCounter()
{
    m_shm.AttachRecordCounter();
    m_shm.SetRecordCount(0);
}

void WTCtrlSession::CatalogueFromRecording()
{
    if (m_recordFile)
        m_catalogue.SetRecordedValues(m_recordFile->GetRequests());
}

void WTCtrlSession::CatalogueFromInstrument()
{
    if (WTKMXBase* driver = GetCurrentDriver())
        m_catalogue.SetDevice(driver->GetDeviceData(), m_measuringMode);
}

void WTCtrlSession::RefreshValueCatalogue()
{
    WTWatchdogSuspension suspended(m_host.GetWatchdog());
    m_connection.RefreshValueCatalogue();
}

bool WTCtrlSession::QueryMeasuringMode(int& mode)
{
    // The caller reports a failure (the connection's own update would report it a second time).
    WTKMXBase* driver = GetCurrentDriver();
    if (driver == nullptr || !driver->IsOpen())
        return false;
    if (!driver->QueryMode(m_measuringMode)) {
        // The question went out and its answer was late or not the one asked for: the line
        // owes it, and asked once more, on the line back in step, the question gets its own
        // answer. One the line refused (still waiting for an earlier answer) is not asked
        // again: that would only wait once more.
        KMXIOBase* io = driver->GetIO();
        if (!driver->OwesAnswer() || io == nullptr || io->IsOutOfStep() || !driver->QueryMode(m_measuringMode))
            return false;
        Log(WTHostLog::Message, _("The instrument's measuring mode did not come at the first \"MODE?\"; "
                                  "asked again, it came."));
    }
    mode = m_measuringMode.GetNumber();
    return true;
}

std::vector<WTRequest> WTCtrlSession::FindUnavailableRequests()
{
    std::vector<WTRequest*> requests, unavailable;
    for (WTRequestBlock* block : GetRequestList().GetBlocks())
        requests.push_back(&block->request);
    GetRequestList().FindUnavailable(requests, m_catalogue.GetSelectableValues(), unavailable);
    std::vector<WTRequest> out;
    for (const WTRequest* request : unavailable)
        out.push_back(*request);
    return out;
}

void WTCtrlSession::AddProjectPlugin(const std::string& program, const std::string& config)
{
    m_projects.GetFlow().AddProjectPlugin(program, config);
}

bool WTCtrlSession::FindProjectConfig(int slot, std::string& config) const
{
    return m_projects.GetFlow().FindProjectConfig(slot, config);
}

void WTCtrlSession::OnAllPluginsClosed()
{
    // The pending project, recording or quit action goes on.
    m_projects.GetFlow().OnAllPluginsClosed();
}

void WTCtrlSession::Log(WTHostLog level, const wxString& text)
{
    LogRepeated(level, text, 1);
}

void WTCtrlSession::LogRepeated(WTHostLog level, const wxString& text, int times)
{
    int to = kDebug;
    switch (level) {
    case WTHostLog::Error: to = kError; break;
    case WTHostLog::Warning: to = kWarning; break;
    case WTHostLog::Message: to = kMessage; break;
    case WTHostLog::ErrorBox: to = kErrorBox; break;
    case WTHostLog::Debug: to = kDebug; break;
    }
    if (times == 1)
        ReportToUser(to, text);
    else if (m_view)
        m_view->ReportRepeated(to, text, times);
}

// --- WTValueRequestOwner -----------------------------------------------------------------

void WTCtrlSession::SendToPlugin(WTPluginConnection& plugin, const WTMessage& message)
{
    plugin.Send(message);
}

} // namespace ovk
