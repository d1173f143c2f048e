#pragma once

#include "controller/core/WTInstrumentLoan.h"
#include "core/KMXModeSet.h"
#include "instrument/io/DeviceData.h"

#include <wx/datetime.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <memory>

class wxConfigBase;

namespace ovk {

class KMXConfigActionCtrl;
class KMXConfigCore;
class KMXValueCatalogue;
class WTCtrlMode;
class WTKMXBase;

// The process-wide current model driver: null while no instrument is selected. Only
// WTInstrumentConnection creates and deletes it.
WTKMXBase* GetCurrentDriver();
// A driver exists, its link is open and its connect has finished (the instrument's mode,
// command list and script variables came).
bool IsDeviceConnected();
// Closes the driver's link and keeps the driver.
void CloseDeviceLink();
// Reopens the driver's link; no effect without a driver.
void OpenDeviceLink();
// Test hook: a driver built on a link of the test's own (a scripted one) becomes the current
// driver, replacing any other; null releases the current one without a word to it.
void AdoptDriverForTest(std::unique_ptr<WTKMXBase> driver);

// What the connection needs of the window that shows it.
class WTInstrumentOwner
{
public:
    // The levels of the controller's log.
    enum Level
    {
        kError = 0,
        kWarning = 1,
        kMessage = 2,
        kErrorBox = 3, // with a modal "Error" box
        kDebug = 5
    };
    virtual ~WTInstrumentOwner() = default;
    // The device panel shows the device as connected or not.
    virtual void ShowDeviceState(const DeviceData& device, bool connected) = 0;
    // The device is not connected because of `problem` (which answer did not come).
    virtual void ShowDeviceProblem(const DeviceData& device, const wxString&) { ShowDeviceState(device, false); }
    // A log entry (texts already translated).
    virtual void ReportToUser(int level, const wxString& text) = 0;
    // Menus and tool bar at once.
    virtual void RefreshCommandStates() {}
    // A busy window with this text for as long as the work runs; empty text removes it.
    virtual void ShowBusy(const wxString&) {}
    // The watchdog must not count the time a blocking instrument read takes.
    virtual void SuspendWatchdog(bool) {}
    // The link lent to a dialog or a configuration action did not open again: the instrument
    // is gone from its port (the driver is still there, its link closed).
    virtual void LinkLost() {}
};

// Where the controller connects to an instrument: creating the model driver for a device,
// identifying and preparing it, the last used device, the instrument clock, the error list
// after a communication error, and the hand-over of the instrument to the configuration
// core's own link around a configuration action. GUI thread only.
//
// The instrument's output format: the controller keeps the link in binary answers
// ("FRMT 1"). Identification, completion and the error list are text in every format;
// everything else the controller reads as text is read after "FRMT 0" and followed by
// "FRMT 1" again (see WithTextAnswers).
class WTInstrumentConnection
{
public:
    static constexpr const char* kParamsGroup = "/device/params";
    static constexpr const char* kLocalEnableKey = "/settings/localenable";

    // Results of CompareDevice.
    enum Match
    {
        kNoMatch = -1,
        kSame = 0,
        kOtherFirmware = 1,
        kOtherSerial = 2,
        kOtherSerialAndFirmware = 3
    };

    WTInstrumentConnection(WTInstrumentOwner& owner, WTCtrlMode& mode, KMXMeasuringMode& measuringMode,
                           KMXValueCatalogue& catalogue, KMXConfigCore& configCore,
                           KMXConfigActionCtrl& actions);
    // Releases the instrument ("GTL") and deletes the driver.
    ~WTInstrumentConnection();
    WTInstrumentConnection(const WTInstrumentConnection&) = delete;
    WTInstrumentConnection& operator=(const WTInstrumentConnection&) = delete;

    // The configuration store (default: the process-wide one).
    void SetConfig(wxConfigBase* config) { m_config = config; }

    int CreateDeviceModel(const DeviceData& device);
    void CloseDevice();
    // 0 connected; -1 the device did not open; kIncomplete when an answer of the connect did
    // not come: the driver keeps its link, the device is shown not connected with the
    // question named, and the connect is tried again once the line is in step.
    int ApplyDevice(const DeviceData& device);
    static constexpr int kIncomplete = -2;
    // The question whose answer the unfinished connect is missing; empty when none.
    const wxString& GetMissingAnswer() const { return m_missing; }
    // The unfinished connect still waits for the instrument's answer and finishes by itself
    // once it comes (not yet told as failed).
    bool IsConnectWaiting() const { return !m_missing.empty() && m_retryTimer.IsRunning(); }
    // The unfinished connect, looked at again: when the line has come in step (only what
    // has arrived is looked at, nothing waits), the connect's questions are asked again.
    // True when it is connected now. The retry timer calls it every kRetryPollMs.
    bool RetryConnect();
    static constexpr int kRetryPollMs = 250;
    // A connect that still misses an answer after this many tries on a line in step is told
    // as failed, and waits for the user's Reconnect.
    static constexpr int kConnectTries = 3;
    void SetRetryPollMs(int ms) { m_retryPollMs = ms; }
    // A device picked by the user or found by a search. Ignored (with a log line) unless the
    // controller is idle; a failure is the warning "Cannot connect to device ...". The
    // result of ApplyDevice, or 1 when ignored.
    int ChooseDevice(const DeviceData& device, bool idle);

    static int CompareDevice(const DeviceData& found, const DeviceData& wanted);
    // Asks the device on its interface who it is; the comparison with `device`, -1 when it
    // does not answer with an identification. `identified` gets the fresh description.
    int IdentifyDevice(const DeviceData& device, DeviceData* identified = nullptr);
    // Connects the instrument a project names: the connected one, a found one or the one on
    // the wanted interface, by the comparison result.
    int ConnectMatchingDevice(const DeviceData& wanted, const DeviceDataArray& found);
    // The first found instrument with the wanted model and serial number that still answers
    // is connected: 0 or 1 by its firmware, -1 when none. `portTaken` (when given) is set
    // when a found instrument sits at the wanted port.
    int ConnectFoundDevice(const DeviceData& wanted, const DeviceDataArray& found, bool* portTaken = nullptr);

    bool SaveDeviceParams(const DeviceData& device);
    // The last used device from "/device/params"; false when none is stored.
    bool LoadDeviceParams(DeviceData& device) const;

    bool PrepareDevice();
    // The link's part of the reaction to a communication error: the error list is read (and
    // so emptied) in text answers.
    // False when the link did not take the query (it is gone).
    bool ReadDeviceErrorList();
    // "MODE?" into the measuring mode; false (and the error logged) on failure.
    bool UpdateMeasuringMode();
    // False when the list did not come; `tell` says so to the user.
    bool ReadScriptVariables(bool tell = true);
    void RefreshValueCatalogue();

    // Sets the instrument's clock to `when` (local time) and checks the error list; false
    // and the error "Could not set KMX date and time." when the instrument refused.
    // The caller makes sure that no acquisition thread reads the link meanwhile.
    bool SetDeviceClock(const wxDateTime& when);

    // Hands the instrument to the configuration core and starts the action; the action
    // controller's result (5 started). When it did not start, the main link is back. When
    // the instrument no longer answers at its port (an adapter plugged into another socket),
    // the core searches for it first (action 1) and connects what it found (action 2); the
    // action follows the connect.
    int StartConfigAction(int action);
    // After the action controller has handled an end event: true while the hand-over goes on
    // (the connect after the search, the held action after the connect, or a queued action),
    // else the same as EndConfigAction.
    bool ContinueConfigAction();
    // After the action's worker has ended: the configuration link is closed and the main
    // link reopened in binary answers.
    void EndConfigAction();
    // The action waiting for the core's search and connect (0: none).
    int GetHeldConfigAction() const { return m_heldAction; }
    // "Reset the KMX": the instrument's factory state ("*RST", waited for), then the
    // controller's language and binary answers again. False without an instrument.
    bool ResetDevice();
    // The link closed for a dialog that uses its own connection, and reopened after it (a
    // port that does not open again goes to the owner's LinkLost).
    void ReleaseLink();
    void RestoreLink();
    // Who has the instrument now (WTInstrumentLoan sets it; a configuration action holds it
    // from its start to EndConfigAction).
    WTInstrumentHolder GetHolder() const { return m_holder; }
    void SetHolder(WTInstrumentHolder holder) { m_holder = holder; }

    // Runs `work` with the link in text answers ("FRMT 0" before, "FRMT 1" after).
    template <class Work>
    auto WithTextAnswers(Work work)
    {
        SetTextAnswers(true);
        struct Back
        {
            WTInstrumentConnection* self;
            ~Back() { self->SetTextAnswers(false); }
        } back{this};
        return work();
    }
    void SetTextAnswers(bool text);

private:
    wxConfigBase* Config() const;
    // The connect's questions on the current driver; the question whose answer did not come,
    // empty when connected.
    wxString FinishConnect();
    void TellMissing(const DeviceData& device, bool again);
    wxString DescribeMissing() const;
    void StopRetry();
    bool Write(const wxString& command);
    // The action on the open configuration link, "Error: Could not start action" and the
    // main link back when it does not start.
    int StartOnConfigLink(int action);
    int SearchBeforeAction(int action);
    void ConnectFoundDevice();
    // The instrument the core connected, when it is the controller's own at another port:
    // the main link reopens there.
    void TakeConnectedPort();

    WTInstrumentOwner& m_owner;
    WTCtrlMode& m_mode;
    KMXMeasuringMode& m_measuringMode;
    KMXValueCatalogue& m_catalogue;
    KMXConfigCore& m_configCore;
    KMXConfigActionCtrl& m_actions;
    wxConfigBase* m_config = nullptr;
    int m_heldAction = 0;
    WTInstrumentHolder m_holder = WTInstrumentHolder::Controller;
    wxString m_missing;
    int m_tries = 0;
    bool m_toldOutOfStep = false;
    int m_retryPollMs = kRetryPollMs;
    wxTimer m_retryTimer;
};

} // namespace ovk
