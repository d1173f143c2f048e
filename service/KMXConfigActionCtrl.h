#pragma once

#include "instrument/OVKEvent.h"
#include "instrument/OVKThread.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>

class wxEvtHandler;

namespace ovk {

class KMXConfigCore;

// Starts and ends the configuration actions (3 save the instrument's settings to a file,
// 4 load them from a file, 5 write a problem report). Each action is carried out by a worker
// thread on the configuration core's link that posts start, progress, message and end events
// to the event target. An action whose worker is not registered does not start.
class KMXConfigActionCtrl
{
public:
    enum Result
    {
        kNoAction = 3,
        kQueued = 4,
        kStarted = 5,
        kNotStarted = 6
    };

    // Builds the worker of an action on the core, posting to the target.
    using WorkerFactory = std::function<std::unique_ptr<Thread>(KMXConfigCore& core, wxEvtHandler* target)>;

    KMXConfigActionCtrl();
    ~KMXConfigActionCtrl();
    KMXConfigActionCtrl(const KMXConfigActionCtrl&) = delete;
    KMXConfigActionCtrl& operator=(const KMXConfigActionCtrl&) = delete;

    void SetCore(KMXConfigCore* core) { m_core = core; }
    void SetEventTarget(wxEvtHandler* target) { m_target = target; }
    // The worker of an action number (the transfer and report services register theirs).
    void SetWorker(int action, WorkerFactory factory);

    // 5 started, 3 for action 0, 4 queued behind a running one, 6 not started.
    int StartAction(int action);
    // Stops a running worker (and forgets queued actions).
    void Abort();
    bool IsRunning() const { return static_cast<bool>(m_worker); }
    int GetRunningAction() const { return m_action; }
    // The worker's end event: deletes the worker and starts a queued action.
    void OnThreadEnd(OVKEvent& event);

private:
    int Launch(int action);

    KMXConfigCore* m_core = nullptr;
    wxEvtHandler* m_target = nullptr;
    std::map<int, WorkerFactory> m_factories;
    std::unique_ptr<Thread> m_worker;
    int m_action = 0;
    std::deque<int> m_queue;
};

} // namespace ovk
