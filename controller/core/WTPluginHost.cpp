#include "controller/core/WTPluginHost.h"

#include "controller/core/WTHostEvents.h"
#include "controller/core/WTPluginConnection.h"
#include "controller/core/WTPluginHostOwner.h"
#include "instrument/io/KMXWaitBudget.h"
#include "core/WTMessage.h"
#include "appbase/WTHtmlText.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include <wx/evtloop.h>
#include <wx/intl.h>
#include <wx/timer.h>
#include <wx/time.h>
#include <wx/uri.h>

namespace ovk {

namespace {

// Whether the plug-in still owes the acknowledgement the watchdog entry is about.
bool Owes(const WTPluginConnection& plugin, int32_t kind)
{
    return kind == WTCtrlMode::kStopAckAwaited     ? !plugin.stopAcknowledged
           : kind == WTCtrlMode::kConfigAckAwaited ? !plugin.configAcknowledged
                                       : !plugin.closeAcknowledged;
}

const WTAskStamp& AskedAt(const WTPluginConnection& plugin, int32_t kind)
{
    return kind == WTCtrlMode::kStopAckAwaited     ? plugin.stopAsked
           : kind == WTCtrlMode::kConfigAckAwaited ? plugin.configAsked
                                                   : plugin.closeAsked;
}

size_t PhaseIndex(int32_t kind)
{
    return kind == WTCtrlMode::kStopAckAwaited ? 0 : kind == WTCtrlMode::kClosing ? 1 : 2;
}

// Work that ends this close to the next is taken as handled in the same go of the toolkit.
constexpr auto kSameGo = std::chrono::milliseconds(2);

} // namespace

class WTPluginHost::ReplayTimer : public wxTimer
{
public:
    explicit ReplayTimer(WTPluginHost& host) : m_host(host) {}
    void Notify() override
    {
        // Called by the toolkit's timer itself, outside any event handler: the queued events
        // it takes up are one action of the window, whose waits on the instrument share one
        // budget as every handler's do.
        KMXWaitBudget action(true);
        m_host.ReplayQueued();
    }

private:
    WTPluginHost& m_host;
};

void WTPluginHost::WatchdogDeleter::operator()(WTWatchdog* watchdog) const
{
    watchdog->Shutdown();
    delete watchdog;
}

WTPluginHost::WTPluginHost(WTPluginHostSession& session, WTPluginHostOwner* owner)
    : m_session(session), m_owner(owner), m_run(*this), m_dispatcher(*this),
      m_answerClock([this] { return m_session.GetClockMs(); })
{
}

WTPluginHost::~WTPluginHost()
{
    {
        std::lock_guard<std::mutex> hold(m_endTarget->lock);
        m_endTarget->handler = nullptr;
    }
    *m_alive = false;
    m_replayTimer.reset();
    StopWatchdog();
    m_server.reset();
    DeleteAllPlugins();
}

bool WTPluginHost::OpenServer(int first, int last)
{
    m_server = std::make_unique<WTServer>(m_session.GetPluginEventTarget());
    if (m_server->Open(first, last))
        return true;
    m_server.reset();
    return false;
}

int WTPluginHost::GetPort() const
{
    return m_server ? m_server->GetPort() : 0;
}

bool WTPluginHost::StartWatchdog(const WTWatchdogLimits& limits)
{
    StopWatchdog();
    m_watchdog.reset(new WTWatchdog(m_session.GetPluginEventTarget(), limits));
    if (m_watchdog->Run() != wxTHREAD_NO_ERROR) {
        m_watchdog.release(); // a thread that never ran: the toolkit object is simply freed
        return false;
    }
    return true;
}

void WTPluginHost::StopWatchdog()
{
    m_watchdog.reset();
}

// --- events ------------------------------------------------------------------------------

void WTPluginHost::Deliver(std::function<void()> work)
{
    if (m_modalDepth > 0 || !m_queued.empty() || SliceSpent()) {
        m_queued.push_back(std::move(work));
        if (m_modalDepth == 0)
            ScheduleReplay();
        return;
    }
    RunTimed(work);
}

void WTPluginHost::RunTimed(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    if (start - m_lastWorkEnd > kSameGo)
        m_sliceSpent = {};
    work();
    m_lastWorkEnd = std::chrono::steady_clock::now();
    m_sliceSpent += m_lastWorkEnd - start;
}

bool WTPluginHost::SliceSpent() const
{
    return m_sliceSpent >= std::chrono::milliseconds(kSliceMs) &&
           std::chrono::steady_clock::now() - m_lastWorkEnd <= kSameGo;
}

void WTPluginHost::ScheduleReplay()
{
    if (m_replayPosted)
        return;
    m_replayPosted = true;
    if (wxEventLoopBase::GetActive()) {
        if (!m_replayTimer)
            m_replayTimer = std::make_unique<ReplayTimer>(*this);
        m_replayTimer->StartOnce(1);
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    m_session.GetPluginEventTarget()->CallAfter([alive, this] {
        const auto token = alive.lock();
        if (token && *token)
            ReplayQueued();
    });
}

void WTPluginHost::ReplayQueued()
{
    m_replayPosted = false;
    // The toolkit has had the thread since the queue was left: a new slice.
    m_sliceSpent = {};
    m_lastWorkEnd = std::chrono::steady_clock::now();
    while (m_modalDepth == 0 && !m_queued.empty()) {
        if (SliceSpent()) {
            ScheduleReplay();
            return;
        }
        std::function<void()> work = std::move(m_queued.front());
        m_queued.pop_front();
        RunTimed(work);
    }
}

WTPluginHost::ModalScope::ModalScope(WTPluginHost& host) : m_host(host)
{
    if (m_host.m_modalDepth++ == 0)
        m_host.m_answerClock.Hold();
}

WTPluginHost::ModalScope::~ModalScope()
{
    if (--m_host.m_modalDepth != 0)
        return;
    m_host.m_answerClock.Release();
    // Not from here: the handler that opened the box is still on the stack.
    if (!m_host.m_queued.empty())
        m_host.ScheduleReplay();
}

void WTPluginHost::OnPluginAccepted(WTEvent& event)
{
    const int fd = event.GetInt();
    Deliver([this, fd] {
        if (WTPluginConnection* plugin = AcceptConnection(fd))
            plugin->holdsUnnamedPlace = true;
        else if (m_server)
            m_server->ReleaseUnnamed();
    });
}

void WTPluginHost::OnPluginRefused(WTEvent& event)
{
    m_session.LogRepeated(WTHostLog::Warning, event.GetString(), std::max(1, event.GetInt()));
}

void WTPluginHost::OnNamed(WTPluginConnection& plugin)
{
    plugin.greeted = true;
    ReleaseUnnamedPlace(plugin);
}

void WTPluginHost::ReleaseUnnamedPlace(WTPluginConnection& plugin)
{
    if (!plugin.holdsUnnamedPlace)
        return;
    plugin.holdsUnnamedPlace = false;
    if (m_server)
        m_server->ReleaseUnnamed();
}

void WTPluginHost::OnPluginGone(WTEvent& event)
{
    const int32_t number = event.GetInt();
    const wxString reason = event.GetString();
    if (WTPluginConnection* plugin = FindByNumber(number)) {
        // The acquisition thread must not wait a cycle limit for a reader that is gone, even
        // while a box holds the rest of this event back.
        m_session.DropPair(plugin->pair);
        // The value dialog that this plug-in asked for holds every other plug-in's events
        // while it is open: its requester going ends it now, not after the queue it blocks.
        if (m_modalDepth > 0)
            GetOwner().CancelValueDialogFor(*plugin);
    }
    Deliver([this, number, reason] { HandleGone(number, reason); });
}

void WTPluginHost::HandleGone(int32_t number, const wxString& reason)
{
    WTPluginConnection* plugin = FindByNumber(number);
    if (!plugin)
        return;
    // A connection that never named itself is no plug-in a person knows by its number: one
    // text for all of them, which the log counts on one row however many a flood leaves.
    if (plugin->greeted)
        m_session.Log(WTHostLog::Warning,
                      wxString::Format(_("Plugin %s was detached: %s."), HtmlEscape(plugin->name),
                                       HtmlEscape(reason)));
    else
        m_session.Log(WTHostLog::Warning,
                      wxString::Format(_("A plugin connection was closed before it named itself: %s."),
                                       HtmlEscape(reason)));
    // Nothing more will come from it: it answers no acknowledgement it owes, so it goes as a
    // detached plug-in goes, and the phases it kept open end.
    plugin->closeRequested = true;
    const bool named = plugin->greeted;
    RemovePlugin(plugin);
    m_run.CheckPhases(named);
}

void WTPluginHost::OnViewerEnded(WTEvent&)
{
    Deliver([this] {
        if (m_viewersRunning > 0)
            --m_viewersRunning;
        // Its connection, if it ever made one, may still be here (its reader has not seen the
        // end yet); its going then ends the viewing.
        m_run.CheckPhases(false);
    });
}

void WTPluginHost::DetachSilent(const std::vector<unsigned>& pairs)
{
    for (unsigned pair : pairs) {
        WTPluginConnection* silent = nullptr;
        for (WTPluginConnection* plugin : m_connections)
            if (plugin->pair == static_cast<int32_t>(pair))
                silent = plugin;
        if (!silent)
            continue; // gone already
        const int seconds = m_session.GetSilentLimitSeconds();
        m_session.Log(WTHostLog::Warning,
                      wxString::Format(_("Plugin %s took no measured values for %d seconds and was "
                                         "detached; the other plugins go on."),
                                       HtmlEscape(silent->name), seconds));
        DetachPlugin(silent, wxString::Format(_("It took no measured values for %d seconds."),
                                              seconds));
        m_run.CheckPhases();
    }
}

void WTPluginHost::TellDetached(WTPluginConnection& plugin, const wxString& reason)
{
    // A plug-in that is told why it goes says so before its window closes; a connection
    // that no longer takes the message loses nothing by it.
    WTMessage close(WTPROTOCOL_CLOSE);
    close.AppendText(static_cast<const char*>(reason.mb_str(wxConvISO8859_1)));
    plugin.Send(close);
}

void WTPluginHost::DetachPlugin(WTPluginConnection* plugin, const wxString& reason)
{
    if (!IsConnected(plugin))
        return;
    TellDetached(*plugin, reason);
    plugin->closeRequested = true;
    RemovePlugin(plugin);
}

void WTPluginHost::WatchMissedCycles()
{
    const int64_t now = static_cast<int64_t>(wxGetLocalTimeMillis().GetValue());
    // Misses first seen now happened since the last look: an episode began then, not now (an
    // episode seen in one look only would otherwise read "in 0.0 seconds").
    const int64_t since = m_lastWatchMs >= 0 ? m_lastWatchMs : now;
    m_lastWatchMs = now;
    for (WTPluginConnection* plugin : m_connections) {
        uint64_t missed = 0;
        const bool counted = plugin->pair >= 0 && m_session.GetPairMissed(plugin->pair, missed);
        if (!counted || plugin->watchedPair != plugin->pair) {
            // Its run ended (or a new one began): an episode still open ends with it, with the
            // count its run closed with (the misses since the last look are the episode's
            // too), and misses after the last look open and end one of their own.
            TakeLastMisses(*plugin, since, now);
            if (plugin->episodeFrom >= 0)
                EndMissedEpisode(*plugin, plugin->missedSeen);
            plugin->watchedPair = counted ? plugin->pair.load() : -1;
            plugin->missedSeen = counted ? missed : 0;
            if (counted && missed > 0) {
                plugin->episodeFrom = 0;
                plugin->episodeStartMs = since;
                plugin->lastMissMs = now;
            }
            continue;
        }
        if (missed > plugin->missedSeen) {
            if (plugin->episodeFrom < 0) {
                plugin->episodeFrom = static_cast<int64_t>(plugin->missedSeen);
                plugin->episodeStartMs = since;
            }
            plugin->missedSeen = missed;
            plugin->lastMissMs = now;
        } else if (plugin->episodeFrom >= 0 && now - plugin->lastMissMs >= m_caughtUpMs) {
            // Misses a loaded machine scatters over a while are one episode, not a line each.
            EndMissedEpisode(*plugin, missed);
        }
    }
}

void WTPluginHost::TakeLastMisses(WTPluginConnection& plugin, int64_t since, int64_t now)
{
    uint64_t missed = 0;
    const int32_t pair = plugin.watchedPair;
    if (pair < 0 || !(m_session.GetPairMissed(pair, missed) || m_session.GetEndedPairMissed(pair, missed)) ||
        missed <= plugin.missedSeen)
        return;
    if (plugin.episodeFrom < 0) {
        plugin.episodeFrom = static_cast<int64_t>(plugin.missedSeen);
        plugin.episodeStartMs = since;
    }
    plugin.missedSeen = missed;
    plugin.lastMissMs = now;
}

void WTPluginHost::EndMissedEpisode(WTPluginConnection& plugin, uint64_t missed)
{
    const uint64_t cycles = missed - static_cast<uint64_t>(plugin.episodeFrom);
    const int64_t ms = plugin.lastMissMs - plugin.episodeStartMs;
    plugin.episodeFrom = -1;
    if (cycles == 0)
        return;
    m_session.Log(WTHostLog::Warning,
                  wxString::Format(_("Plugin %s fell behind and missed %llu measuring cycles in %.1f "
                                     "seconds; it goes on with the newest values."),
                                   HtmlEscape(plugin.name), static_cast<unsigned long long>(cycles),
                                   static_cast<double>(ms > 0 ? ms : 0) / 1000.0));
}

void WTPluginHost::OnPluginMessage(WTEvent& event)
{
    std::shared_ptr<WTMessage> message(static_cast<WTMessage*>(event.GetClientData()));
    event.SetClientData(nullptr);
    if (!message)
        return;
    const int32_t number = event.GetInt();
    Deliver([this, number, message] {
        if (WTPluginConnection* plugin = FindByNumber(number)) {
            // Taken before it is handled: handling may remove the plug-in.
            plugin->FrameTaken(static_cast<size_t>(message->GetLength()));
            m_dispatcher.Handle(*plugin, *message);
        }
    });
}

void WTPluginHost::OnWatchdogPing(WTWatchdogEvent& event)
{
    if (!m_watchdog)
        return;
    // The ping comes about twice a second; it also collects the plug-ins the acquisition
    // thread stopped waiting for.
    const std::vector<unsigned> silent = m_session.TakeLatePairs();
    if (!silent.empty())
        Deliver([this, silent] { DetachSilent(silent); });
    WatchMissedCycles();
    try {
        WTWatchdogUser guard(*m_watchdog, event.GetInt());
        WTWatchdogEntryList* entries = event.GetData();
        const int32_t flags = m_session.GetFlags();
        for (int32_t kind : {WTCtrlMode::kStopAckAwaited, WTCtrlMode::kConfigAckAwaited, WTCtrlMode::kClosing}) {
            if (!(flags & kind))
                continue;
            // One entry per second from which its plug-ins owe the answer, in connection
            // order within it: each is owed from when it was asked, not from the phase's start.
            std::map<time_t, WTWatchdogEntry> bySince;
            for (WTPluginConnection* plugin : m_connections) {
                if (!Owes(*plugin, kind))
                    continue;
                const time_t since = OwedSince(*plugin, kind);
                WTWatchdogEntry& entry = bySince[since];
                entry.plugins.push_back(plugin);
                entry.numbers.push_back(plugin->number);
            }
            if (bySince.empty())
                bySince[m_session.GetFlagTime(kind)];
            for (auto& [since, entry] : bySince) {
                entry.kind = kind;
                entry.phase = GetPhase(kind);
                entry.since = since;
                entries->push_back(std::move(entry));
            }
        }
        WTWatchdog::Answer(event.GetClientData());
    } catch (const std::runtime_error&) {
        // A ping the watchdog no longer waits for.
    }
}

void WTPluginHost::OnPluginsBlocked(WTWatchdogEvent& event)
{
    const int32_t serial = event.GetInt();
    void* answer = event.GetClientData();
    const WTWatchdogEntryList entries = *event.GetData();
    Deliver([this, serial, answer, entries] {
        if (!m_watchdog)
            return;
        try {
            WTWatchdogUser guard(*m_watchdog, serial);
            ActOnReport(entries, answer);
        } catch (const std::runtime_error&) {
            // The watchdog stopped waiting for this report.
        }
    });
}

void WTPluginHost::Ask(WTPluginConnection& plugin, int32_t kind)
{
    const WTAskStamp now = m_answerClock.Stamp();
    if (kind == WTCtrlMode::kStopAckAwaited) {
        plugin.stopAcknowledged = false;
        plugin.stopAsked = now;
    } else if (kind == WTCtrlMode::kClosing) {
        plugin.closeAcknowledged = false;
        plugin.closeAsked = now;
    } else {
        plugin.configAcknowledged = false;
        plugin.configAsked = now;
    }
}

void WTPluginHost::BeginPhase(int32_t kind)
{
    ++m_phases[PhaseIndex(kind)];
}

int32_t WTPluginHost::GetPhase(int32_t kind) const
{
    return m_phases[PhaseIndex(kind)];
}

time_t WTPluginHost::OwedSince(const WTPluginConnection& plugin, int32_t kind) const
{
    const WTAskStamp& asked = AskedAt(plugin, kind);
    // Owed without having been asked through Ask: from when the phase began.
    return asked.atMs == 0 ? m_session.GetFlagTime(kind) : m_answerClock.OwedSince(asked);
}

WTPluginConnection* WTPluginHost::FindOverdue(const WTWatchdogEntry& entry, int32_t number) const
{
    if (!(m_session.GetFlags() & entry.kind) || entry.phase != GetPhase(entry.kind))
        return nullptr;
    WTPluginConnection* plugin = FindByNumber(number);
    if (!plugin || !Owes(*plugin, entry.kind))
        return nullptr;
    const time_t owed = m_watchdog->Now() - OwedSince(*plugin, entry.kind);
    return owed > m_watchdog->GetLimits().reportAfterSeconds ? plugin : nullptr;
}

void WTPluginHost::ActOnReport(const WTWatchdogEntryList& entries, void* answer)
{
    // A report can wait behind a box (the value dialog) while the answers it names arrive
    // and a new phase begins: only plug-ins that owe the answer of the phase the report was
    // made in, for longer than the limit (the box's time not counted), are asked about.
    std::vector<int32_t> numbers;
    for (const WTWatchdogEntry& entry : entries)
        for (int32_t number : entry.numbers)
            if (FindOverdue(entry, number) && std::find(numbers.begin(), numbers.end(), number) == numbers.end())
                numbers.push_back(number);
    if (numbers.empty()) {
        WTWatchdog::Answer(answer, false);
        return;
    }
    std::sort(numbers.begin(), numbers.end());
    bool detach = false;
    {
        ModalScope modal(*this);
        detach = GetOwner().AskDetach(numbers);
    }
    if (detach) {
        // The question held every plug-in event back: whoever it named still owes that answer.
        wxString names;
        for (const WTWatchdogEntry& entry : entries) {
            for (int32_t number : entry.numbers) {
                WTPluginConnection* plugin = FindOverdue(entry, number);
                if (!plugin || std::find(numbers.begin(), numbers.end(), number) == numbers.end())
                    continue;
                if (!names.empty())
                    names += ", ";
                names += wxString::Format("%s (%d)", HtmlEscape(plugin->name), number);
                TellDetached(*plugin, _("It did not answer in time."));
                plugin->closeRequested = true;
                if (entry.kind == WTCtrlMode::kStopAckAwaited)
                    m_run.OnPluginStopAck(*plugin);
                else
                    RemovePlugin(plugin);
            }
        }
        if (!names.empty())
            m_session.Log(WTHostLog::Warning,
                          wxString::Format(_("Plugins detached from the controller because they did not "
                                             "answer in time: %s"),
                                           names));
        // Once for all of them, and after a stop too: a plug-in that owed its stop
        // and its close (closed while it hung) goes with its stop, and the close phase
        // it held up must still end.
        m_run.CheckPhases();
    }
    WTWatchdog::Answer(answer);
}

// --- connections -------------------------------------------------------------------------

WTPluginConnection* WTPluginHost::AcceptConnection(int fd)
{
    auto* plugin = new WTPluginConnection(m_nextNumber++, fd);
    m_connections.push_back(plugin);
    // A plug-in killed while the window is busy (a box open, a loaded desktop) is let go by
    // the writer at once, not when the window gets to the event.
    WTPluginHostSession& session = m_session;
    plugin->onEnd = [&session, plugin] { session.DropPair(plugin->pair.load()); };

    WTMessage hello(WTPROTOCOL_HELLO);
    hello.AppendInt32(plugin->number);
    hello.AppendInt32(m_session.IsRestricted() ? 1 : 0);
    plugin->Send(hello);

    if (m_session.GetMode() == WTCtrlMode::kConfig) {
        m_run.SendToAllPlugins(WTPROTOCOL_SHAREDMEMORY);
        m_session.SetMode(WTCtrlMode::kInteractive);
    }
    switch (m_session.GetMode()) {
    case WTCtrlMode::kInteractive: plugin->SendType(WTPROTOCOL_SHAREDMEMORY); break;
    case WTCtrlMode::kExclusive: {
        WTMessage owner(WTPROTOCOL_EXCLUSIVEOWNER);
        owner.AppendInt32(m_exclusiveOwner); // 0 once the owner has gone
        plugin->Send(owner);
        break;
    }
    case WTCtrlMode::kRecording:
    case WTCtrlMode::kViewRecord: {
        WTMessage file(m_session.GetMode() == WTCtrlMode::kRecording ? WTPROTOCOL_RECORDFILE
                                                              : WTPROTOCOL_VIEWFILE);
        file.AppendText(static_cast<const char*>(m_session.GetRecordingPath().fn_str()));
        plugin->Send(file);
        break;
    }
    default: // no source, and none while sampled values are transferred
        plugin->SendType(WTPROTOCOL_NOSOURCE);
        break;
    }
    if (!plugin->StartReader(m_session.GetPluginEventTarget())) {
        RemovePlugin(plugin);
        return nullptr;
    }
    return plugin;
}

void WTPluginHost::RemovePlugin(WTPluginConnection* plugin)
{
    auto it = std::find(m_connections.begin(), m_connections.end(), plugin);
    if (it == m_connections.end())
        return;
    m_connections.erase(it);
    m_session.DropPluginRequests(*plugin);
    if (m_session.GetMode() == WTCtrlMode::kExclusive && HoldsExclusive(*plugin)) {
        m_exclusiveOwner = 0;
        m_run.StopExclusive(); // the acquisition thread has stopped: now it may go
        m_session.OnExclusiveOwnerChanged(nullptr);
    }
    GetOwner().CancelValueDialogFor(*plugin);
    // A plug-in that goes takes its last misses with it into the log, counted to now.
    const int64_t now = static_cast<int64_t>(wxGetLocalTimeMillis().GetValue());
    TakeLastMisses(*plugin, m_lastWatchMs >= 0 ? m_lastWatchMs : now, now);
    if (plugin->episodeFrom >= 0)
        EndMissedEpisode(*plugin, plugin->missedSeen);
    m_session.DropPair(plugin->pair);
    ReleaseUnnamedPlace(*plugin);
    plugin->Disconnect();
    delete plugin;
}

void WTPluginHost::DeleteAllPlugins()
{
    std::vector<WTPluginConnection*> plugins;
    plugins.swap(m_connections);
    for (WTPluginConnection* plugin : plugins) {
        ReleaseUnnamedPlace(*plugin);
        plugin->Disconnect();
        delete plugin;
    }
}

WTPluginConnection* WTPluginHost::FindByNumber(int32_t number) const
{
    for (WTPluginConnection* plugin : m_connections)
        if (plugin->number == number)
            return plugin;
    return nullptr;
}

void WTPluginHost::SetExclusiveOwner(WTPluginConnection* plugin)
{
    m_exclusiveOwner = plugin ? plugin->number : 0;
    m_session.OnExclusiveOwnerChanged(plugin);
}

bool WTPluginHost::HoldsExclusive(const WTPluginConnection& plugin) const
{
    return m_exclusiveOwner != 0 && plugin.number == m_exclusiveOwner;
}

bool WTPluginHost::IsConnected(const WTPluginConnection* plugin) const
{
    return std::find(m_connections.begin(), m_connections.end(), plugin) != m_connections.end();
}

// --- launch ------------------------------------------------------------------------------

void WTPluginHost::SetDescriptions(std::vector<WTPluginDescription> descriptions)
{
    m_descriptions = std::move(descriptions);
}

const WTPluginDescription* WTPluginHost::FindDescription(const wxString& programPath) const
{
    for (const WTPluginDescription& description : m_descriptions)
        if (description.programPath == programPath)
            return &description;
    return nullptr;
}

void WTPluginHost::SetStarter(WTProgramStarter starter)
{
    m_starter = [starter = std::move(starter)](const std::vector<std::string>& argv, WTProgramEnded) {
        return starter(argv);
    };
}

namespace {

std::vector<std::string> PluginArguments(const WTPluginDescription& description, const int* slot, int port)
{
    std::vector<std::string> argv{static_cast<const char*>(description.programPath.fn_str())};
    if (slot) {
        argv.push_back("-c");
        argv.push_back(std::to_string(*slot));
    }
    argv.push_back("-p");
    argv.push_back(std::to_string(port));
    return argv;
}

} // namespace

bool WTPluginHost::StartPlugin(const WTPluginDescription& description, const int* slot)
{
    return m_starter(PluginArguments(description, slot, GetPort()), {});
}

bool WTPluginHost::StartViewer(const WTPluginDescription& description)
{
    {
        std::lock_guard<std::mutex> hold(m_endTarget->lock);
        m_endTarget->handler = m_session.GetPluginEventTarget();
    }
    const int slot = -1;
    std::shared_ptr<EndTarget> target = m_endTarget;
    const bool started = m_starter(PluginArguments(description, &slot, GetPort()), [target] {
        std::lock_guard<std::mutex> hold(target->lock);
        if (target->handler)
            target->handler->QueueEvent(new WTEvent(WTEVT_PROGRAM_ENDED));
    });
    if (started)
        ++m_viewersRunning;
    return started;
}

wxString WTPluginHost::ProgramOfLink(const wxString& link)
{
    if (!link.Matches("kmx://plugins/start*"))
        return wxString();
    const int question = link.Find('?');
    if (question == wxNOT_FOUND)
        return wxString();
    return wxURI::Unescape(link.Mid(static_cast<size_t>(question) + 1));
}

bool WTPluginHost::StartFromLink(const wxString& link)
{
    const WTPluginDescription* description = FindDescription(ProgramOfLink(link));
    if (!description) {
        // Only what the scan found is started, whatever a link names.
        m_session.Log(WTHostLog::Warning,
                    wxString::Format(_("The plugin '%s' is not among the plugins found."),
                                     HtmlEscape(ProgramOfLink(link))));
        return false;
    }
    if (m_session.GetMode() != WTCtrlMode::kViewRecord) {
        const int mode = m_session.GetMeasuringMode();
        if (!(mode >= 0 && m_session.IsInstrumentConnected() && description->modes.Contains(mode))) {
            if (m_session.IsInstrumentConnected())
                m_session.Log(WTHostLog::Error,
                            wxString::Format(_("The KMX is configured in <i>%s</i> mode, but the "
                                               "plugin requires one of the following modes: "
                                               "<i>%s</i>"),
                                             KMXMeasuringMode(mode).GetName(),
                                             description->modes.GetNames()));
            else if (const wxString lent = m_session.GetInstrumentLentReason(); !lent.empty())
                m_session.Log(WTHostLog::Warning, lent);
            else
                m_session.Log(WTHostLog::Warning,
                            _("You cannot start plugins until you either connected to an KMX or or "
                              "open a recording file."));
            return false;
        }
    }
    if (!StartPlugin(*description)) {
        m_session.Log(WTHostLog::Error,
                    wxString::Format(_("The plugin program '%s' could not be started."),
                                     HtmlEscape(description->programPath)));
        return false;
    }
    return true;
}

} // namespace ovk
