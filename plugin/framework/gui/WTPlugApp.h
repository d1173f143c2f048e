#pragma once

#include "core/WTMessage.h"
#include "core/wxSHM.h"
#include "plugin/framework/WTPlugArgs.h"
#include "plugin/framework/gui/WTPlugLink.h"
#include "plugin/framework/WTValueList.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/timer.h>

class wxLocale;

namespace ovk {

class WTPlugSrc;
class WTPlugThread;

// The application object every plug-in program derives from. It owns the link to the
// controller, turns each controller message into a plug-in event for the windows, keeps the
// plug-in's identity, request and value lists and its value source, runs the reader thread,
// and carries out the close handshake in both directions.
//
// A leaf's OnInit: Init(name) (false ends the program), set the value limit, create the
// frame, make it the top window, disable it (the greeting enables it), size and show it.
class WTPlugApp : public wxApp
{
public:
    // Where the values come from; each switch deletes the source before it.
    enum SourceMode
    {
        kNoSource = 0,
        kSharedMemory = 1,
        kExclusive = 2,
        kLiveRecording = 3,
        kRecording = 5,
        kIdle = 6,
    };
    // Why the plug-in ends.
    enum CloseReason
    {
        kNotClosing = 0,
        kLinkLost = 1,
        kControllerAsked = 2,
        kPluginCloses = 3,
    };

    WTPlugApp();
    ~WTPlugApp() override;

    static WTPlugApp& Get() { return *static_cast<WTPlugApp*>(wxTheApp); }

    virtual bool Init(const wxString& name);
    int OnExit() override;

    bool Connect(int port);

    // Requests and the controller's value selection.
    void SendRequestList(const std::vector<WTRequest>& list, bool flag);
    void SendRemoveRequests(const std::vector<WTRequest>& list);
    void RemoveRequest(const WTRequest& request);
    int IndexOfRequest(const WTRequest& request) const;
    void OpenValueSelection();
    void SendDeviceCommand(const wxString& text);
    void SendPluginNumber(int n);
    void RequestExclusiveMode();
    void ReleaseExclusiveMode();
    // The result code of the plug-in's last request; 2 when no answer comes in time.
    int QueryStatus();
    // How a status question ended: answered (code set), not yet answered while the link lives
    // (the late answer goes to the late-status handler), or the link ended.
    enum class StatusWait { Answered, Late, LinkLost };
    StatusWait AskStatus(int& code);
    // Called once with the code of the next answer that comes after its question's wait
    // ended; cleared by the call.
    void SetLateStatusHandler(std::function<void(int code)> handler) { m_lateStatus = std::move(handler); }
    // The link to the controller is there and has not ended.
    bool IsLinked() const { return m_link && m_link->IsConnected(); }
    // Reads the socket itself until a frame of `type` comes (type 0: none came within
    // timeoutMs; 0 = no limit). Other frames are held and dispatched before it returns.
    WTMessage WaitForMessage(int32_t type, int timeoutMs);

    // Sources and the reader thread.
    bool AttachSharedMemory();
    void UseNoSource();
    void UseOtherSource();
    void UseSharedMemory();
    void UseExclusiveMode(int owner);
    bool OpenLiveRecording(const wxString& path);
    bool OpenRecording(const wxString& path);
    void StartReader();
    void StopReader();
    void ResetSource();

    void Dispatch(const WTMessage& message);

    // The value as the table shows it; empty beyond the record's own values.
    wxString GetCellText(int record, int index);

    wxString GetExecutablePath() const;
    wxString GetExecutableDir() const;

    int GetPluginId() const { return m_pluginId; }
    const wxString& GetName() const { return m_name; }
    int GetSourceMode() const { return m_sourceMode; }
    bool IsGranted() const { return m_granted; }
    bool IsRunning() const { return m_running; }
    bool IsClosing() const { return m_closing; }
    int GetCloseReason() const { return m_closeReason; }
    WTPlugSrc* GetSource() const { return m_source.get(); }
    const std::vector<WTRequest>& GetRequestList() const { return m_values.GetRequests(); }
    WTValueList& GetValueList() { return m_values; }
    int GetMaxValues() const { return m_maxValues; }
    void SetMaxValues(int n) { m_maxValues = n; }
    const std::vector<wxSHMRange>& GetLayout() const { return m_layout; }
    uint32_t GetTotalValues() const { return m_totalValues; }

protected:
    void Shutdown();
    void CloseHandshake();
    // The link was made again after the controller had closed it before its greeting (see
    // WTPlugLimits::kRefusedRetryMs): what the program had asked for before is asked again.
    virtual void OnLinkAgain() {}
    // The controller's close is answered before the program ends (a box stands that the user
    // reads first): what the plug-in holds of the controller's (the instrument) is given back
    // now, as its OnExit would give it back before the close handshake there.
    virtual void OnClosing() {}

private:
    // Appends the records of the requests whose texts fit a record whole and tells the user
    // about the others; returns how many were appended.
    size_t AppendRecords(WTMessage& m, const std::vector<WTRequest>& list);
    void UseOwnHookDirectory();
    void OnLink(WTPlugLink::Notice notice);
    // The link's end seen by a synchronous wait, handed to the event loop.
    void NoticeLostLink();
    void HandleLink(WTPlugLink::Notice notice);
    void DispatchQueue();
    void DeleteSource();
    void SendSimple(int32_t type);
    void Raise(wxEventType type);
    void Refuse(int32_t type, const std::string& why);
    // Ends the main loop now; the boxes still to come are dropped.
    void LeaveMainLoop();
    // Ends it once the boxes asked for so far have been answered.
    void LeaveAfterBoxes();
    // A link closed before the greeting: connects again after a pause while the retry limit
    // lasts; false when the plug-in is to end.
    bool ConnectAgainLater();
    void OnRetryTimer(wxTimerEvent& event);
    void AnswerLateStatus(const WTMessage& m);
    // Shows why the plug-in ends when the controller ended it (reason: what the controller
    // said; empty: the link was lost), once.
    void TellWhyClosing(const wxString& reason);

    void OnConfig(const WTMessage& m);
    void OnLayout(const WTMessage& m);
    void OnRecordFile(const WTMessage& m);
    void OnValuesAdded(const WTMessage& m);
    void OnValuesChanged(const WTMessage& m);
    void OnHello(const WTMessage& m);
    void OnConfigRequest();
    void OnStop();
    void OnStart();
    void OnSemaphore(const WTMessage& m);

    std::unique_ptr<WTPlugThread> m_thread;
    int m_maxValues = 0;
    int m_pluginId = -1;
    wxString m_name;
    wxSHM m_shm{false};
    int m_pair = -1;
    uint32_t m_totalValues = 0;
    std::vector<wxSHMRange> m_layout;
    WTValueList m_values;
    bool m_closing = false;
    bool m_granted = false;
    bool m_running = false;
    bool m_waiting = false;
    std::deque<WTMessage> m_queue;
    bool m_dispatchingQueue = false;
    std::unique_ptr<WTPlugLink> m_link;
    int m_sourceMode = kNoSource;
    std::unique_ptr<WTPlugSrc> m_source;
    wxLocale* m_locale = nullptr;
    int m_closeReason = kNotClosing;
    std::unique_ptr<WTPlugArgs> m_args;
    bool m_busy = false;
    bool m_lostWhileBusy = false;
    bool m_leaving = false;
    bool m_lostNoticed = false;
    bool m_told = false;
    int m_port = 0;
    // Status questions sent and answers taken, so that a late answer is told from the next.
    uint64_t m_statusAsked = 0;
    uint64_t m_statusAnswered = 0;
    std::function<void(int)> m_lateStatus;
    wxTimer m_retryTimer;
    std::optional<std::chrono::steady_clock::time_point> m_retryEnd; // set once retries begin
    bool m_refusalTold = false; // a retry was refused too, and the log said so
};

} // namespace ovk
