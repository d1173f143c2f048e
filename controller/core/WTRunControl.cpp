#include "controller/core/WTRunControl.h"

#include "controller/core/WTPluginConnection.h"
#include "controller/core/WTPluginHost.h"
#include "controller/core/WTPluginHostOwner.h"
#include "core/WTMessage.h"
#include "appbase/WTHtmlText.h"

#include <algorithm>

#include <wx/filename.h>
#include <wx/intl.h>

namespace ovk {

WTRunControl::WTRunControl(WTPluginHost& host) : m_host(host), m_session(host.GetSession()) {}

WTPluginHostOwner& WTRunControl::GetOwner()
{
    return m_host.GetOwner();
}

void WTRunControl::StopPlugins()
{
    if (m_session.IsInstrumentConnected()) {
        m_session.WriteInstrument("STOP\n", 5);
        m_session.WriteInstrument("RESET\n", 6);
    }
    m_session.StopMeasuring();
    const std::vector<WTPluginConnection*> stopped = SendStopToPlugins();
    // Nobody to wait for (in exclusive mode also when neither the owner nor a plug-in that
    // asked to close is left): a phase with no one to answer would never end.
    if (stopped.empty()) {
        m_session.SetFlags(WTCtrlMode::kStopped);
        OnAllPluginsAcked();
        return;
    }
    m_session.SetFlags(WTCtrlMode::kStopAckAwaited);
    m_host.BeginPhase(WTCtrlMode::kStopAckAwaited);
    // One that still owes an earlier stop was not sent this one: it owes from then.
    for (WTPluginConnection* plugin : stopped)
        if (plugin->stopAcknowledged)
            m_host.Ask(*plugin, WTCtrlMode::kStopAckAwaited);
    m_session.SetFlags(WTCtrlMode::kStopped);
}

void WTRunControl::RestartPlugins()
{
    m_session.SetFlags(WTCtrlMode::kRestartPending);
    StopPlugins();
}

bool WTRunControl::RefusedWhileLent()
{
    // A viewed recording needs no instrument.
    const wxString reason = m_session.GetInstrumentLentReason();
    if (reason.empty() || m_session.GetMode() == WTCtrlMode::kViewRecord)
        return false;
    m_session.Log(WTHostLog::Warning, reason);
    return true;
}

bool WTRunControl::StartPlugins()
{
    // No run starts on a line that another part of the controller has: it would read that
    // part's answers, or a closed link. Paused, so that Start all starts it once it is back.
    if (RefusedWhileLent()) {
        m_session.SetFlags(WTCtrlMode::kPaused);
        return false;
    }
    const int mode = m_session.GetMode();
    if (m_session.GetFlags() & WTCtrlMode::kRecordStartPending) {
        m_session.StampRecordingDate();
        if (!m_session.StartMeasuring())
            return false;
        m_session.ClearFlags(WTCtrlMode::kRecordStartPending);
    } else if (mode == WTCtrlMode::kViewRecord) {
        m_session.ClearFlags(WTCtrlMode::kViewRecordPending);
    } else if (mode == WTCtrlMode::kExclusive) {
        if (!m_session.StartMeasuring())
            return false;
        m_session.ClearFlags(WTCtrlMode::kExclusivePending);
    } else if (m_session.HasRequestBlocks() && m_host.HasPlugins() &&
               !(m_session.GetFlags() & WTCtrlMode::kPaused)) {
        // The layout and the pair go out only for a run that starts now: a plug-in adds every
        // layout it is told to the one before until it is stopped, so a layout sent while
        // paused and again at Start all would double its ranges.
        SetUpSharedMemory();
        if (!m_session.StartMeasuring())
            return false;
    }
    if (mode == WTCtrlMode::kViewRecord)
        return true; // a viewed recording has no start
    if (!(m_session.GetFlags() & WTCtrlMode::kPaused))
        SendStartToPlugins();
    m_session.ClearFlags(WTCtrlMode::kStopped);
    return true;
}

void WTRunControl::OnAllPluginsAcked()
{
    // Each plug-in took its messages in order up to the stop it answered, so it has opened
    // every pair it was told of before: their names may go now, not at the stop itself.
    m_session.RemoveRetiredPairs();
    m_lastCase = WTSelectContinuation(m_session.GetMode(), m_session.GetFlags());
    bool tail = true;
    switch (m_lastCase) {
    case WTContinuationCase::FinishRecording: tail = FinishRecording(); break;
    case WTContinuationCase::StartRecording: tail = StartRecording(); break;
    case WTContinuationCase::StartViewing: tail = StartViewing(); break;
    case WTContinuationCase::LeaveViewing: tail = LeaveViewing(); break;
    case WTContinuationCase::LeaveExclusive: tail = LeaveExclusive(); break;
    case WTContinuationCase::StartExclusive: tail = StartExclusive(); break;
    case WTContinuationCase::OpenValueDialog: tail = OpenValueDialog(); break;
    case WTContinuationCase::None: break;
    }
    if (!tail)
        return;
    if (m_session.HasCommunicationError()) {
        m_session.Log(WTHostLog::Error,
                    _("There was an error during communication with the device. Please check:\n\n"
                      "#1 Is a device present?\n#2 Is the connection fast enough?\n"
                      "#3 Is your PC fast enough to handle the incoming data?\n"
                      "#4 If you are in record mode: Do you have enough diskspace available?\n"
                      "#5 Are you requesting invalid values?\n\n"
                      "You can restart to receive data by clicking on 'Plugins->Start all'"));
        m_session.ClearCommunicationError();
        m_session.ClearFlags(WTCtrlMode::kRestartPending);
    }
    if (m_session.GetMode() == WTCtrlMode::kConfig)
        return;
    if (IdleWithoutPlugins())
        return;
    if (m_session.GetFlags() & WTCtrlMode::kRestartPending) {
        m_session.ClearFlags(WTCtrlMode::kRestartPending);
        StartPlugins();
    }
}

bool WTRunControl::FinishRecording()
{
    const int mode = m_session.GetMode();
    const wxString path = m_session.GetRecordingPath();
    bool view = false;
    if (m_session.SaveRecording()) {
        m_session.Log(WTHostLog::Message, wxString::Format(_("Your record was saved to '%s'"), HtmlEscape(path)));
        if (mode == WTCtrlMode::kRecording) {
            WTPluginHost::ModalScope modal(m_host);
            view = GetOwner().ShowRecordingSummary();
        } else {
            view = true;
        }
    } else {
        m_session.Log(WTHostLog::Error,
                    wxString::Format(_("An error occured while saving the record to '%s'"), HtmlEscape(path)));
    }
    m_session.CloseRecording();
    if (view) {
        GetOwner().OpenRecording(path);
        return false;
    }
    if (mode == WTCtrlMode::kRecording)
        m_session.CatalogueFromInstrument();
    BackToLiveValues();
    return true;
}

void WTRunControl::BackToLiveValues()
{
    if (m_host.HasPlugins()) {
        SendToAllPlugins(WTPROTOCOL_SHAREDMEMORY);
        m_session.SetMode(WTCtrlMode::kInteractive);
    } else {
        m_session.GoIdle();
    }
}

bool WTRunControl::StartRecording()
{
    m_session.ClearCommunicationError();
    m_session.AttachRecordCounter();
    SendToAllPlugins(WTPROTOCOL_RECORDFILE);
    m_session.ResetAssembler();
    m_session.SetMode(WTCtrlMode::kRecording);
    m_session.CatalogueFromRecording();
    return true;
}

bool WTRunControl::StartViewing()
{
    m_session.ClearCommunicationError();
    SendToAllPlugins(WTPROTOCOL_VIEWFILE);
    m_session.SetMode(WTCtrlMode::kViewRecord);
    m_session.CatalogueFromRecording();
    // The table plug-in shows the recording by itself. Its program is told by its own name:
    // the directory it is installed in may contain "grid" too.
    for (const WTPluginDescription& description : m_host.GetDescriptions())
        if (wxFileName(description.programPath).GetFullName().Matches("*grid*") &&
            wxFileExists(description.programPath))
            m_host.StartViewer(description);
    return true;
}

bool WTRunControl::LeaveViewing()
{
    if (m_session.IsInstrumentConnected())
        m_session.CatalogueFromInstrument();
    else
        m_session.ClearCatalogue();
    if (m_session.IsRestricted()) {
        SendToAllPlugins(WTPROTOCOL_NOSOURCE);
        m_session.SetMode(WTCtrlMode::kNone);
    } else if (!m_host.HasPlugins()) {
        m_session.GoIdle();
    } else if (m_session.GetPreviousMode() == WTCtrlMode::kRecording) {
        SendToAllPlugins(WTPROTOCOL_SHAREDMEMORY);
        m_session.SetMode(WTCtrlMode::kInteractive);
    } else {
        // The viewing ends because the plug-ins are being closed already (Close all, another
        // recording, quitting): they have their close message. A second close would stop
        // them once more, and a plug-in that goes on the first close never answers that stop,
        // which would keep the controller waiting for it.
        if (!(m_session.GetFlags() & WTCtrlMode::kClosing))
            CloseAllPlugins();
        m_session.GoIdle();
    }
    m_session.CloseRecording();
    return true;
}

bool WTRunControl::LeaveExclusive()
{
    m_host.SetExclusiveOwner(nullptr);
    m_session.PrepareDevice();
    bool read = false;
    const bool changed = QueryInstrumentMode(read);
    if (!read) {
        m_session.Log(WTHostLog::Error, _("Error updating measuring mode"));
        // No run starts on a mode the instrument did not tell.
        if (m_session.GetFlags() & WTCtrlMode::kRestartPending) {
            m_session.ClearFlags(WTCtrlMode::kRestartPending);
            m_session.SetFlags(WTCtrlMode::kPaused);
            TellRunNotStarted();
        }
    }
    m_session.CatalogueFromInstrument();
    BackToLiveValues();
    if (changed)
        OfferToRemoveUnavailable();
    return true;
}

bool WTRunControl::QueryInstrumentMode(bool& read)
{
    const int before = m_session.GetMeasuringMode();
    int mode = before;
    read = m_session.QueryMeasuringMode(mode);
    return read && mode != before;
}

void WTRunControl::TellRunNotStarted()
{
    m_session.Log(WTHostLog::Error,
                  _("The measuring run was not started: the instrument did not tell its measuring mode "
                    "(\"MODE?\"). Start again once it answers, or reconnect the instrument."));
}

void WTRunControl::OfferToRemoveUnavailable()
{
    const std::vector<WTRequest> invalid = m_session.FindUnavailableRequests();
    if (invalid.empty())
        return;
    bool remove = false;
    {
        WTPluginHost::ModalScope modal(m_host);
        remove = GetOwner().AskYesNo(_("Measuring mode changed"),
                                  _("You have changed the measuring mode, which made some values in "
                                    "the opened plugins invalid.\nDo you want to remove the invalid "
                                    "values?"));
    }
    if (!remove)
        return;
    for (const WTRequest& request : invalid) {
        std::vector<int32_t> receivers;
        for (WTPluginConnection* plugin : m_host.GetConnections())
            for (const WTPluginRequest& entry : plugin->requests.entries)
                if (entry.block && entry.block->request.Overlaps(request) &&
                    std::find(receivers.begin(), receivers.end(), plugin->number) == receivers.end())
                    receivers.push_back(plugin->number);
        m_session.RemoveValue(request, nullptr);
        for (int32_t number : receivers)
            if (WTPluginConnection* plugin = m_host.FindByNumber(number))
                m_session.RemoveValue(request, plugin);
        m_session.Log(WTHostLog::Warning,
                    wxString::Format(_("Measuring value <i>%s</i> has been removed."),
                                     HtmlEscape(request.GetName())));
    }
    m_session.ClearFlags(WTCtrlMode::kRestartPending);
}

bool WTRunControl::TakeModeChangedOnInstrument()
{
    const int mode = m_session.GetMode();
    if (!m_session.IsInstrumentConnected() ||
        (mode != WTCtrlMode::kInteractive && mode != WTCtrlMode::kConfig))
        return true;
    bool read = false;
    if (!QueryInstrumentMode(read))
        return read;
    m_session.CatalogueFromInstrument();
    // The plug-ins read the new mode's values from the catalogue when told their source again.
    if (m_host.HasPlugins())
        SendToAllPlugins(WTPROTOCOL_SHAREDMEMORY);
    OfferToRemoveUnavailable();
    return true;
}

bool WTRunControl::StartExclusive()
{
    SendToAllPlugins(WTPROTOCOL_EXCLUSIVEOWNER);
    m_session.SetMode(WTCtrlMode::kExclusive);
    m_session.ClearCommunicationError();
    m_session.Log(WTHostLog::Message,
                _("Starting exclusive mode. <u>You cannot request new values until the plugin "
                  "requiring exclusive mode exits.</u>"));
    return true;
}

bool WTRunControl::OpenValueDialog()
{
    m_session.ClearFlags(WTCtrlMode::kValueDialogPending);
    WTPluginHost::ModalScope modal(m_host);
    GetOwner().RunValueDialog();
    return true;
}

void WTRunControl::CloseAllPlugins()
{
    m_session.SetFlags(WTCtrlMode::kClosing);
    // A connection that never said who it is would owe an answer it may never give: it is
    // simply dropped, before the stop, so that the stop phase and what follows it see only
    // the plug-ins that will answer.
    const std::vector<WTPluginConnection*> all = m_host.GetConnections();
    for (WTPluginConnection* plugin : all)
        if (!plugin->greeted)
            m_host.RemovePlugin(plugin);
    StopPlugins();
    const std::vector<WTPluginConnection*> plugins = m_host.GetConnections();
    if (plugins.empty()) {
        AllClosed();
        return;
    }
    m_host.BeginPhase(WTCtrlMode::kClosing);
    for (auto it = plugins.rbegin(); it != plugins.rend(); ++it) {
        m_host.Ask(**it, WTCtrlMode::kClosing);
        (*it)->SendType(WTPROTOCOL_CLOSE);
    }
}

void WTRunControl::AllClosed()
{
    m_session.ClearFlags(WTCtrlMode::kClosing);
    // The stop before the close found the plug-ins still connected, so the continuation could
    // not go idle then; it is done now, before the pending action, which may end the frame.
    IdleWithoutPlugins();
    m_session.OnAllPluginsClosed();
}

bool WTRunControl::IdleWithoutPlugins()
{
    if (m_host.HasPlugins() || m_session.GetMode() != WTCtrlMode::kInteractive)
        return false;
    m_session.GoIdle();
    return true;
}

void WTRunControl::OnPluginStopAck(WTPluginConnection& plugin)
{
    if (plugin.stopAcknowledged)
        return;
    plugin.stopAcknowledged = true;
    if (plugin.closeRequested) {
        plugin.SendType(WTPROTOCOL_CLOSEACK);
        m_host.RemovePlugin(&plugin); // plugin is gone from here on
        CheckPhases();
        return;
    }
    if ((m_session.GetFlags() & WTCtrlMode::kStopAckAwaited) && AllStopAcked())
        OnAllPluginsAcked();
}

void WTRunControl::OnPluginCloseAck(WTPluginConnection& plugin)
{
    if (plugin.closeAcknowledged)
        return;
    plugin.closeAcknowledged = true;
    plugin.SendType(WTPROTOCOL_CLOSEACK);
    m_host.RemovePlugin(&plugin);
    // A plug-in that owed a stop as well (stopped again while its close was under way) will
    // not answer it now: the phases it held end with it.
    CheckPhases();
}

void WTRunControl::CheckPhases(bool named)
{
    // A stop or close phase that ends here carries on by itself (its continuation, the action
    // pending on the close), which may just have begun the viewing of a recording whose table
    // has not come yet: that is no viewing whose last plug-in went.
    bool continued = false;
    if ((m_session.GetFlags() & WTCtrlMode::kStopAckAwaited) && AllStopAcked()) {
        OnAllPluginsAcked();
        continued = true;
    }
    if ((m_session.GetFlags() & WTCtrlMode::kClosing) && AllCloseAcked()) {
        AllClosed();
        continued = true;
    }
    if ((m_session.GetFlags() & WTCtrlMode::kConfigAckAwaited) && AllConfigAcked())
        m_session.FinishSaveProject();
    // The last plug-in went by itself (its own close, killed, detached) while no phase was
    // open: nothing else would end interactive mode, nor the viewing of a recording that no
    // plug-in shows any more. Stopping first ends a run nobody reads any more; its
    // continuation then goes idle (case D for the viewing).
    const int32_t phases =
        WTCtrlMode::kStopAckAwaited | WTCtrlMode::kClosing | WTCtrlMode::kConfigAckAwaited;
    const int mode = m_session.GetMode();
    if (continued || m_host.HasPlugins() || (m_session.GetFlags() & phases))
        return;
    // A stray connection going while the viewing's table is still on its way ends nothing;
    // once the table's program has ended, nothing more will come to show the recording.
    const bool viewingOver = named || !m_host.IsViewerRunning();
    if (mode == WTCtrlMode::kInteractive || (mode == WTCtrlMode::kViewRecord && viewingOver))
        StopPlugins();
}

int WTRunControl::SetUpSharedMemory()
{
    // The pairs and the double buffer belong to the acquisition thread while it runs: a run
    // still going is ended before they are made anew, or its next cycle would land in the
    // new run's block (and its first cycle at the wrong place).
    if (m_session.IsMeasuring())
        m_session.StopMeasuring();
    const std::vector<WTPluginConnection*> receivers = m_session.GetRequesters();
    const int first = m_session.CreateSemaphores(static_cast<int>(receivers.size()));
    if (first < 0 && !receivers.empty())
        m_session.Log(WTHostLog::Error,
                      wxString::Format(_("The plugins cannot receive live values: their semaphores "
                                         "could not be made (%s)."),
                                       HtmlEscape(m_session.GetSemaphoreError())));
    // Without pairs every plug-in is told it has none, never a number next to a failure.
    for (size_t i = 0; i < receivers.size(); ++i)
        SetUpPlugin(*receivers[i], first < 0 ? -1 : first + static_cast<int>(i));
    const int values = m_session.GetValueCount();
    m_session.InitBlocks(values);
    return values;
}

bool WTRunControl::SetUpPlugin(WTPluginConnection& plugin, int pair)
{
    WTMessage layout(WTPROTOCOL_LAYOUT);
    for (const auto& [offset, count] : m_session.GetLayout(plugin)) {
        layout.AppendInt32(offset);
        layout.AppendInt32(count);
    }
    plugin.Send(layout);
    WTMessage semaphore(WTPROTOCOL_SEMAPHORE);
    semaphore.AppendInt32(pair);
    plugin.pair = pair;
    return plugin.Send(semaphore);
}

std::vector<WTPluginConnection*> WTRunControl::SendStopToPlugins()
{
    std::vector<WTPluginConnection*> stopped;
    const bool exclusive = m_session.GetMode() == WTCtrlMode::kExclusive;
    for (WTPluginConnection* plugin : m_host.GetConnections()) {
        if (exclusive && !plugin->closeRequested && !m_host.HoldsExclusive(*plugin))
            continue;
        // A connection that has not sent its name is no plug-in yet: a stop phase waiting for
        // it would be held by any idle or hostile peer.
        if (!plugin->greeted)
            continue;
        // One that still owes the answer to a stop has been told nothing since (no start and
        // no pair goes out while a stop is awaited): that answer ends this stop too. A second
        // stop would bring a second answer, which the next stop phase would take for its own
        // before the plug-in had read the pair it was told in between.
        if (plugin->stopAcknowledged)
            plugin->SendType(WTPROTOCOL_STOP);
        stopped.push_back(plugin);
    }
    return stopped;
}

void WTRunControl::SendStartToPlugins()
{
    const bool exclusive = m_session.GetMode() == WTCtrlMode::kExclusive;
    for (WTPluginConnection* plugin : m_host.GetConnections())
        if (!exclusive || m_host.HoldsExclusive(*plugin))
            plugin->SendType(WTPROTOCOL_START);
}

void WTRunControl::SendToAllPlugins(int32_t type)
{
    const wxString path = m_session.GetRecordingPath();
    const int32_t flags = m_session.GetFlags();
    if (type == WTPROTOCOL_VIEWFILE)
        GetOwner().SetDeviceRecordDisplay(path, 4);
    else if (type == WTPROTOCOL_RECORDFILE)
        GetOwner().SetDeviceRecordDisplay(path, (flags & WTCtrlMode::kEventRecording) ? 3
                                             : (flags & WTCtrlMode::kStepRecording) ? 2
                                                                                : 1);
    else
        GetOwner().SetDeviceRecordDisplay(wxString(), 0);
    WTMessage message(type);
    if (type == WTPROTOCOL_RECORDFILE || type == WTPROTOCOL_VIEWFILE)
        message.AppendText(static_cast<const char*>(path.fn_str()));
    else if (type == WTPROTOCOL_EXCLUSIVEOWNER)
        message.AppendInt32(m_host.GetExclusiveOwnerNumber());
    if (m_session.GetMode() == WTCtrlMode::kConfig && type != WTPROTOCOL_IDLE)
        GetOwner().EnableDeviceLinks(false);
    for (WTPluginConnection* plugin : m_host.GetConnections())
        plugin->Send(message);
}

bool WTRunControl::AllStopAcked()
{
    for (const WTPluginConnection* plugin : m_host.GetConnections())
        if (plugin->greeted && !plugin->stopAcknowledged)
            return false;
    m_session.ClearFlags(WTCtrlMode::kStopAckAwaited);
    return true;
}

bool WTRunControl::AllCloseAcked() const
{
    for (const WTPluginConnection* plugin : m_host.GetConnections())
        if (plugin->greeted && !plugin->closeAcknowledged)
            return false;
    return true;
}

bool WTRunControl::AllConfigAcked() const
{
    for (const WTPluginConnection* plugin : m_host.GetConnections())
        if (plugin->greeted && !plugin->configAcknowledged)
            return false;
    return true;
}

void WTRunControl::GrantExclusive(WTPluginConnection& plugin)
{
    // The owner, the pending grant and the end of the pause stand before the stop: with
    // nobody to wait for (an idle controller, whose only plug-in is the one asking and has
    // not answered the greeting yet) the stop runs the continuation at once, which must find
    // the grant there to switch to exclusive mode and start it.
    m_session.SetFlags(WTCtrlMode::kRestartPending);
    m_session.ClearFlags(WTCtrlMode::kPaused);
    m_host.SetExclusiveOwner(&plugin);
    m_session.SetFlags(WTCtrlMode::kExclusivePending);
    StopPlugins();
}

void WTRunControl::StopExclusive()
{
    m_session.SetFlags(WTCtrlMode::kPaused);
    m_session.ClearFlags(WTCtrlMode::kRestartPending);
    StopPlugins();
}

bool WTRunControl::OnStartAll()
{
    const int32_t flags = m_session.GetFlags();
    if ((flags & WTCtrlMode::kClosing) || !(flags & WTCtrlMode::kPaused))
        return false;
    if (RefusedWhileLent())
        return true;
    // A mode set at the instrument's own keys while paused would otherwise go unnoticed
    // until a reconnect, with the catalogue offering the old mode's values. A mode the
    // instrument did not tell starts no run: its values would be asked of a mode unknown.
    if (!TakeModeChangedOnInstrument()) {
        TellRunNotStarted();
        return true;
    }
    m_session.ClearFlags(WTCtrlMode::kPaused);
    // While the plug-ins still owe the answers to a stop, the start waits for them: a run laid
    // out now would hand them pairs and a block behind messages they have not taken yet.
    bool started = true;
    if (m_session.GetFlags() & WTCtrlMode::kStopAckAwaited)
        m_session.SetFlags(WTCtrlMode::kRestartPending);
    else if (!(m_session.GetFlags() & WTCtrlMode::kRestartPending))
        started = StartPlugins();
    // A run the instrument did not take is not called started: the communication error that
    // its failed start began is what the user is told.
    if (started)
        m_session.Log(WTHostLog::Message,
                      _("You are starting the interactive mode. The values will not be saved to disk. "
                        "Please press the record button to record the selected values."));
    return true;
}

void WTRunControl::OnTriggerStop()
{
    m_session.SetFlags(WTCtrlMode::kPaused);
    m_session.ClearFlags(WTCtrlMode::kStepRecording);
    StopPlugins();
}

} // namespace ovk
