#pragma once

#include "instrument/OVKEvent.h"
#include "instrument/OVKEventPoster.h"
#include "instrument/OVKThread.h"

#include <wx/datetime.h>
#include <wx/string.h>

#include <functional>
#include <map>
#include <memory>

class wxEvtHandler;

namespace ovk {

class KMXConfigCore;

// The questions an action asks the user before it starts (file choices, the warning before
// an upload). The controller answers them with its dialogs; without one the actions that
// need them do not start.
class KMXConfigActionUi
{
public:
    virtual ~KMXConfigActionUi() = default;
    // The chosen path, empty when cancelled.
    virtual wxString ChooseSaveFile(const wxString& message, const wxString& defaultName,
                                    const wxString& wildcard) = 0;
    virtual wxString ChooseLoadFile(const wxString& message, const wxString& defaultFile,
                                    const wxString& wildcard) = 0;
    virtual void ShowError(const wxString& message, const wxString& title) = 0;
    virtual bool AskYesNo(const wxString& message, const wxString& title) = 0;
};

// Starts and ends the configuration actions (1 search for instruments, 2 connect to a found
// instrument, 3 save the instrument's settings to a file, 4 load them from a file, 5 write a
// problem report). The search is the core's own device search; every other action is carried
// out by a worker thread on the configuration core's link. Both post progress, message and
// end events to the event target (the search also its found devices, which the target hands
// back through OnDeviceFound); the controller's own status texts go there as message events
// (2 starting, 100 done, 0 aborted, negative an error).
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
    void SetEventTarget(wxEvtHandler* target);
    void SetUi(KMXConfigActionUi* ui) { m_ui = ui; }
    // A worker of its own for an action number, started without the action's questions
    // (the report service and tests register theirs).
    void SetWorker(int action, WorkerFactory factory);

    // 5 started, 3 for action 0, 4 queued behind a running one, 6 not started.
    int StartAction(int action);
    // Stops a running search or worker and waits for it; its end event still comes: 0. With
    // nothing running and the core's link closed, the only instrument a search found is
    // selected and connected (action 2): 1, as for nothing to stop.
    int Abort();
    // No worker thread and no search runs (an ended one whose end event is still on its way
    // counts as idle, but a request then is still queued behind it).
    bool IsIdle() const;
    // Stops a running search or worker as Abort does, but never starts a connect (the
    // controller going away); true when something was stopped.
    bool StopRunning();
    bool IsRunning() const { return !IsIdle(); }
    int GetRunningAction() const { return m_action; }
    int GetQueuedAction() const { return m_queued; }
    // The worker's end event: posts the outcome, deletes the worker and starts a queued
    // action (its result, else 0).
    int OnThreadEnd(OVKEvent& event);
    // A device-found event of the running search: the instrument becomes one a connect can
    // choose. Found events of anything else are not the core's.
    void OnDeviceFound(const OVKEvent& event);
    // The last action OnThreadEnd finished and whether it failed (0 before the first).
    int GetEndedAction() const { return m_ended; }
    bool EndedInFailure() const { return m_endedFailed; }
    // The last StartAction did not start because the user cancelled one of its questions:
    // whatever the question showed is all there is to tell.
    bool WasCancelled() const { return m_cancelled; }
    // A worker factory whose question the user cancelled says so before it returns no worker.
    void NoteCancelled() { m_cancelled = true; }

    void PostStatus(int code, const wxString& text);

    // "<model>_SN_<serial>_<date>_<time>.kmx" with every character a file name cannot hold
    // (":" and "/" among them) replaced by "-".
    static wxString DefaultFileName(const wxString& model, const wxString& serial, const wxDateTime& when);
    // "<model>_SN_<serial>_<date>_<time>.<extension>", with nothing a file name cannot hold
    // and no space: the proposed name of every file made for one instrument.
    static wxString DeviceFileName(const wxString& model, const wxString& serial, const wxDateTime& when,
                                   const wxString& extension);
    static wxString FileWildcard();

private:
    int Launch(int action, std::unique_ptr<Thread> worker, const wxString& startText);
    int Refuse();
    int StartSearch();
    int StartConnect();
    int StartDownload();
    int StartUpload();

    KMXConfigCore* m_core = nullptr;
    wxEvtHandler* m_target = nullptr;
    OVKEventPoster m_poster;
    KMXConfigActionUi* m_ui = nullptr;
    std::map<int, WorkerFactory> m_factories;
    std::unique_ptr<Thread> m_worker;
    int m_action = 0;
    int m_queued = 0;
    int m_ended = 0;
    bool m_endedFailed = false;
    bool m_cancelled = false;
};

} // namespace ovk
