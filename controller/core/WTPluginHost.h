#pragma once

#include "core/WTPluginDescription.h"
#include "controller/core/WTAnswerClock.h"
#include "controller/core/WTPluginDispatcher.h"
#include "controller/core/WTPluginHostOwner.h"
#include "controller/core/WTPluginLauncher.h"
#include "controller/core/WTRunControl.h"
#include "controller/core/WTServer.h"
#include "controller/core/WTWatchdog.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ovk {

class WTEvent;
class WTPluginConnection;
class WTWatchdogEvent;

// The controller's side of the plug-ins: the server, the connection records in the order in
// which they connected, the numbering from 1001, the greeting, the removal, and the routing of
// the reader threads' events to the dispatcher. Runs on the GUI thread; the session binds the
// events that its threads post to the session's event target.
//
// While a box or dialog that the run control opens is shown, its nested event loop would
// deliver further plug-in events into the middle of the acknowledgement machine. Such events
// are queued instead (see ModalScope) and handled, in their order, after the box has closed
// and the handler that opened it has returned.
//
// The same queue paces a flood: the toolkit hands all queued events over in one go, without
// drawing or answering in between, so a plug-in sending ten thousand messages would hold the
// window for as long as their handling takes. Once the plug-in events handled back to back
// have taken kSliceMs, further ones are queued, and a timer takes the queue up again in
// slices of kSliceMs after the toolkit has had the thread (without a running event loop, as
// in headless tests, the queue is taken up as a queued call).
class WTPluginHost
{
public:
    static constexpr int32_t FirstNumber = 1001;
    // The GUI thread's share of plug-in events before it draws and answers again.
    static constexpr int kSliceMs = 20;
    // A plug-in that fell behind has caught up once it missed no cycle for this long; its
    // episode is then logged (one line for the whole episode).
    static constexpr int kCaughtUpMs = 5000;

    // `owner` does the window work (none when null: headless); it may be set later.
    explicit WTPluginHost(WTPluginHostSession& session, WTPluginHostOwner* owner = nullptr);
    WTPluginHost(const WTPluginHost&) = delete;
    WTPluginHost& operator=(const WTPluginHost&) = delete;
    ~WTPluginHost();

    // The server on the first free port of first..last.
    bool OpenServer(int first = WTServer::FirstPort, int last = WTServer::LastPort);
    int GetPort() const;
    WTServer* GetServer() { return m_server.get(); }

    // Event handlers (bound on the owner's event target).
    void OnPluginAccepted(WTEvent& event);
    void OnPluginRefused(WTEvent& event);
    void OnPluginGone(WTEvent& event);
    // A program StartViewer started has ended.
    void OnViewerEnded(WTEvent& event);
    void OnPluginMessage(WTEvent& event);
    void OnWatchdogPing(WTWatchdogEvent& event);
    void OnPluginsBlocked(WTWatchdogEvent& event);

    // Greets a connection on fd (already checked to be of this user) and starts its reader.
    WTPluginConnection* AcceptConnection(int fd);
    // Drops one plug-in: its requests, exclusive access, its socket and reader, its record.
    void RemovePlugin(WTPluginConnection* plugin);
    // The plug-in has named itself: its place among those waiting for a name is free.
    void OnNamed(WTPluginConnection& plugin);
    // Tells the plug-in why it is being detached (message 19 carrying the reason, which it
    // shows before it ends) and drops it.
    void DetachPlugin(WTPluginConnection* plugin, const wxString& reason);
    // Message 19 with the reason, sent only.
    void TellDetached(WTPluginConnection& plugin, const wxString& reason);
    // Every plug-in, without any handshake (the controller is going).
    void DeleteAllPlugins();

    WTPluginConnection* FindByNumber(int32_t number) const;
    bool IsConnected(const WTPluginConnection* plugin) const;
    const std::vector<WTPluginConnection*>& GetConnections() const { return m_connections; }
    bool HasPlugins() const { return !m_connections.empty(); }
    int32_t GetNextNumber() const { return m_nextNumber; }

    // The plug-in that holds exclusive access, or null.
    WTPluginConnection* GetExclusiveOwner() const { return FindByNumber(m_exclusiveOwner); }
    int32_t GetExclusiveOwnerNumber() const { return m_exclusiveOwner; }
    void SetExclusiveOwner(WTPluginConnection* plugin);
    bool HoldsExclusive(const WTPluginConnection& plugin) const;

    // The plug-in is asked now for its answer of this kind (WTCtrlMode::kStopAckAwaited,
    // kClosing, kConfigAckAwaited): it owes it, from now on, until it answers.
    void Ask(WTPluginConnection& plugin, int32_t kind);
    // A new phase of that kind begins (StopPlugins, CloseAllPlugins, a configuration request):
    // a report the watchdog made in an earlier one is not acted on in it.
    void BeginPhase(int32_t kind);
    int32_t GetPhase(int32_t kind) const;

    // The watchdog thread, posting to the owner's event target.
    bool StartWatchdog(const WTWatchdogLimits& limits = {});
    void StopWatchdog();
    WTWatchdog* GetWatchdog() { return m_watchdog.get(); }

    // The descriptions of the last scan, in scan order; only their programs are ever started.
    void SetDescriptions(std::vector<WTPluginDescription> descriptions);
    const std::vector<WTPluginDescription>& GetDescriptions() const { return m_descriptions; }
    // The description whose program path is exactly this one, or null.
    const WTPluginDescription* FindDescription(const wxString& programPath) const;
    void SetStarter(WTProgramStarter starter);
    void SetWatchedStarter(WTWatchedStarter starter) { m_starter = std::move(starter); }
    // Starts the described program with "-p <port>", or "-c <slot> -p <port>" for a slot.
    bool StartPlugin(const WTPluginDescription& description, const int* slot = nullptr);
    // Starts the program that shows a viewed recording ("-c -1"), watching its process: the
    // viewing must end when it ends before it ever connected or named itself, which no
    // connection would tell.
    bool StartViewer(const WTPluginDescription& description);
    // A program StartViewer started still runs.
    bool IsViewerRunning() const { return m_viewersRunning > 0; }
    // A link "kmx://plugins/start?<program path>" of the launcher panel or the menu: starts
    // the scanned plug-in it names when a value source exists and the instrument's measuring
    // mode suits it; true when it was started.
    bool StartFromLink(const wxString& link);
    // The program path a start link names (its query, escapes decoded); empty for others.
    static wxString ProgramOfLink(const wxString& link);

    // Tests shorten the time after which an episode of falling behind counts as over.
    void SetCaughtUpMs(int ms) { m_caughtUpMs = ms > 0 ? ms : kCaughtUpMs; }

    WTRunControl& GetRunControl() { return m_run; }
    WTPluginDispatcher& GetDispatcher() { return m_dispatcher; }
    WTPluginHostSession& GetSession() { return m_session; }
    const WTPluginHostSession& GetSession() const { return m_session; }
    void SetOwner(WTPluginHostOwner* owner) { m_owner = owner; }
    WTPluginHostOwner& GetOwner() { return m_owner ? *m_owner : m_headless; }
    const WTPluginHostOwner& GetOwner() const { return m_owner ? *m_owner : m_headless; }

    // Held around every box or dialog that the plug-in machinery shows.
    class ModalScope
    {
    public:
        explicit ModalScope(WTPluginHost& host);
        ~ModalScope();
        ModalScope(const ModalScope&) = delete;
        ModalScope& operator=(const ModalScope&) = delete;

    private:
        WTPluginHost& m_host;
    };
    bool IsInModal() const { return m_modalDepth > 0; }
    size_t GetQueuedCount() const { return m_queued.size(); }

private:
    // Runs now, or queues behind an open box or a spent slice.
    void Deliver(std::function<void()> work);
    void ReplayQueued();
    void RunTimed(const std::function<void()>& work);
    bool SliceSpent() const;
    // The queue is taken up again once the toolkit has had the thread.
    void ScheduleReplay();
    class ReplayTimer;
    void HandleGone(int32_t number, const wxString& reason);
    // From when the plug-in owes its answer of this kind (whole calendar seconds), the time
    // the controller's boxes held its answers back not counted.
    time_t OwedSince(const WTPluginConnection& plugin, int32_t kind) const;
    // The plug-in of the entry, when it still owes that phase's answer past the report limit.
    WTPluginConnection* FindOverdue(const WTWatchdogEntry& entry, int32_t number) const;
    // The watchdog's report, acted on when it comes out of the queue.
    void ActOnReport(const WTWatchdogEntryList& entries, void* answer);
    void ReleaseUnnamedPlace(WTPluginConnection& plugin);
    // Detaches the plug-ins that took no cycle for the silent limit, telling each why.
    void DetachSilent(const std::vector<unsigned>& pairs);
    // Looks at the cycles each plug-in missed: an episode of falling behind is logged once,
    // when it is over (or its run or the plug-in ends).
    void WatchMissedCycles();
    // The misses counted for the plug-in's watched pair since the last look (in its run, or as
    // that run closed), added to its episode, which they open when none is.
    void TakeLastMisses(WTPluginConnection& plugin, int64_t since, int64_t now);
    void EndMissedEpisode(WTPluginConnection& plugin, uint64_t missed);

    WTPluginHostSession& m_session;
    WTPluginHostOwner* m_owner;
    WTPluginHostOwner m_headless; // shows nothing, answers No
    std::unique_ptr<WTServer> m_server;
    std::vector<WTPluginConnection*> m_connections; // owned, in connection order
    int32_t m_nextNumber = FirstNumber;
    int32_t m_exclusiveOwner = 0; // a number: a record's address may be reused
    WTRunControl m_run;
    WTPluginDispatcher m_dispatcher;
    int m_caughtUpMs = kCaughtUpMs;
    int64_t m_lastWatchMs = -1; // when WatchMissedCycles last looked
    int m_modalDepth = 0;
    WTAnswerClock m_answerClock;
    int32_t m_phases[3] = {0, 0, 0}; // stop, close, configuration
    bool m_replayPosted = false;
    std::deque<std::function<void()>> m_queued;
    std::chrono::steady_clock::duration m_sliceSpent{};
    std::chrono::steady_clock::time_point m_lastWorkEnd{};
    std::unique_ptr<ReplayTimer> m_replayTimer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::vector<WTPluginDescription> m_descriptions;
    WTWatchedStarter m_starter = WTStartPluginProgram;
    int m_viewersRunning = 0;
    // Where the reaping threads post a viewer's end; cleared when the host goes, since a
    // program may end after it.
    struct EndTarget
    {
        std::mutex lock;
        wxEvtHandler* handler = nullptr;
    };
    std::shared_ptr<EndTarget> m_endTarget = std::make_shared<EndTarget>();
    struct WatchdogDeleter
    {
        void operator()(WTWatchdog* watchdog) const;
    };
    std::unique_ptr<WTWatchdog, WatchdogDeleter> m_watchdog;
};

} // namespace ovk
