#pragma once

// The controller's state and its core parts in one place: mode and flags, the shared-memory
// block, the current recording file, the value catalogue, the trigger program, the plug-in
// that holds exclusive access, the communication-error state, the instrument connection with
// its configuration actions, the plug-in host with its value requests, and the data path (the
// request list, the measuring run with its frame assembler and acquisition thread).
//
// The parts hold each other or the session by reference: a plug-in's added value goes from
// the dispatcher through the session's value requests to the request list and the run, and a
// cycle from the acquisition thread through the data path to the shared memory, without a
// window in between. What needs a window goes to the views (WTCtrlSessionView for the frame;
// the plug-in host asks its WTPluginHostOwner, the recording control its WTRecordingOwner,
// directly); without views (headless tests) the session works the same and shows nothing. wxBase only; GUI thread unless said otherwise.

#include "controller/core/WTCtrlDataPath.h"
#include "controller/core/WTCtrlMode.h"
#include "controller/core/WTInstrumentConnection.h"
#include "controller/core/WTPluginHost.h"
#include "controller/core/WTPluginHostOwner.h"
#include "controller/core/WTSessionProjects.h"
#include "controller/core/WTSessionRecording.h"
#include "controller/core/WTValueRequests.h"
#include "core/KMXModeSet.h"
#include "core/WTRecordFile.h"
#include "core/wxSHM.h"
#include "instrument/catalogue/KMXValueCatalogue.h"
#include "recording/triggers/RecordingTriggerList.h"
#include "service/KMXConfigActionCtrl.h"
#include "service/KMXConfigCore.h"

#include <wx/event.h>
#include <wx/timer.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ovk {

class OVKEvent;

// What the session shows in the controller's main window.
class WTCtrlSessionView
{
public:
    virtual ~WTCtrlSessionView() = default;
    virtual void ShowModeText(const wxString& text) = 0;
    // The device panel shows the device as connected or not.
    virtual void ShowDeviceState(const DeviceData& device, bool connected) = 0;
    // Not connected, and why (which answer of the connect did not come).
    virtual void ShowDeviceProblem(const DeviceData& device, const wxString&) { ShowDeviceState(device, false); }
    // A log entry (texts already translated; the levels of WTInstrumentOwner::Level).
    virtual void ReportToUser(int level, const wxString& text) = 0;
    // The same entry `times` times over, counted on one row.
    virtual void ReportRepeated(int level, const wxString& text, int times)
    {
        (void)times;
        ReportToUser(level, text);
    }
    // Menus and tool bar at once.
    virtual void RefreshCommandStates() {}
    // A busy window with this text for as long as the work runs; empty text removes it.
    virtual void ShowBusy(const wxString&) {}
    // The controller is idle again: the plug-in panel open, the device panel's links on, its
    // search too when no instrument is connected.
    virtual void ShowIdle(bool connected) {}
    // The user disconnected: the device panel's links and search on, the title without the
    // device.
    virtual void ShowDisconnected() {}
    // The time source chosen in the record programming dialog.
    virtual bool UsePcClock() const { return false; }
};

class WTCtrlSession : public wxEvtHandler,
                      public WTCtrlModeOwner,
                      public WTInstrumentOwner,
                      public WTPluginHostSession,
                      public WTValueRequestOwner
{
public:
    // `configTarget` gets the configuration actions' and the trigger program's events (the
    // window that shows their progress); null: the session itself.
    explicit WTCtrlSession(WTCtrlSessionView* view = nullptr, wxEvtHandler* configTarget = nullptr);
    ~WTCtrlSession() override;
    WTCtrlSession(const WTCtrlSession&) = delete;
    WTCtrlSession& operator=(const WTCtrlSession&) = delete;

    // The plug-in host's window work (boxes, the value dialog, the device panel's recording
    // line) goes to `view`; none when null.
    void SetPluginView(WTPluginHostOwner* view) { m_host.SetOwner(view); }

    // Start-up: the shared-memory block; without it the controller runs restricted (the
    // only mode in which existing records are viewed) and the result is false.
    bool CreateSharedMemory();
    // The controller's own two values, "DATE_MS" and "TIME_MS", the first columns of a cycle.
    void AddControllerValues() { m_dataPath.AddControllerValues(); }

    // The parts.
    WTCtrlMode& GetCtrlMode() { return m_mode; }
    const WTCtrlMode& GetCtrlMode() const { return m_mode; }
    KMXMeasuringMode& GetKMXMeasuringMode() { return m_measuringMode; }
    const KMXMeasuringMode& GetKMXMeasuringMode() const { return m_measuringMode; }
    KMXValueCatalogue& GetValueCatalogue() { return m_catalogue; }
    const KMXValueCatalogue& GetValueCatalogue() const { return m_catalogue; }
    RecordingTriggerList& GetTriggers() { return m_triggers; }
    const RecordingTriggerList& GetTriggers() const { return m_triggers; }
    KMXConfigActionCtrl& GetActionCtrl() { return m_actionCtrl; }
    WTInstrumentConnection& GetConnection() { return m_connection; }
    WTPluginHost& GetHost() { return m_host; }
    const WTPluginHost& GetHost() const { return m_host; }
    WTRunControl& GetRun() { return m_host.GetRunControl(); }
    WTValueRequests& GetValueRequests() { return m_values; }
    WTRequestList& GetRequestList() { return m_dataPath.GetRequestList(); }
    const WTRequestList& GetRequestList() const { return m_dataPath.GetRequestList(); }
    WTValueAssembler& GetAssembler() { return m_dataPath.GetAssembler(); }
    const WTValueAssembler& GetAssembler() const { return m_dataPath.GetAssembler(); }
    WTSessionRecording& GetRecording() { return m_recording; }
    // The project commands and the current project.
    WTSessionProjects& GetProjects() { return m_projects; }
    const WTSessionProjects& GetProjects() const { return m_projects; }
    const WTSessionRecording& GetRecording() const { return m_recording; }
    wxSHM& GetSharedMemoryBlock() { return m_shm; }

    // The current recording file (written in mode 3, viewed in mode 5), or null. It is
    // replaced only between runs: the acquisition thread writes it while recording.
    WTRecordFile* GetRecordFile() override { return m_recordFile.get(); }
    const WTRecordFile* GetRecordFile() const { return m_recordFile.get(); }
    void ReplaceRecordFile(std::unique_ptr<WTRecordFile> file);
    // A recording still being written is saved, then the file goes (the session ends or the
    // record is closed).
    void CloseRecordFile();

    bool IsMeasuring() const override { return m_dataPath.IsMeasuring(); }
    bool IsIdle() const;
    // Whether a found instrument may become the connected one now.
    bool CanTakeDevice() const;
    // A found instrument (a search's, a Reconnect's) is connected, or refused while a run
    // holds the link. While only the plug-ins' answers to a stop are outstanding (a
    // Reconnect or a Disconnect just before, an instrument lost while measuring) it is held
    // and connected as soon as they have answered or been detached.
    void ChooseFoundDevice(const DeviceData& device);
    // How often a held instrument looks whether the stop has been answered.
    static constexpr int kHeldDevicePollMs = 50;
    void StopFetch() { m_dataPath.StopFetch(); }
    const WTPluginConnection* GetExclusivePlugin() const override { return m_exclusivePlugin; }
    WTPluginConnection* GetExclusivePluginForRun() const { return m_exclusivePlugin; }
    bool HasCommunicationError() const override { return m_communicationError; }

    // Going idle: the plug-ins hear message 24, mode 6, paused; a clock set that waited for
    // the end of measuring is done now.
    void GoIdle() override;
    // "Pause all": paused, no step recording, the plug-ins stop; nothing while closing or
    // already paused.
    void PauseAll();
    // A communication error: the flag, paused, the plug-ins stop (their acknowledgements
    // report it), the instrument's error list is read.
    void ReadDeviceErrors();
    // The user's Disconnect: the run stops and the instrument is released.
    void Disconnect();
    // The error and the log line of an instrument link that ended on its own, naming its
    // port; once per connection, however the loss showed.
    void TellInstrumentLost();
    // While nobody reads the link (idle, paused, between runs) its end shows only on the port:
    // a hang-up or an error there is told and let go as a loss while measuring is. Asks
    // nothing of the instrument; for a timer of the GUI thread. While a modal dialog may hold
    // the driver (mayRelease false) the loss is told and shown at once, and the driver is
    // let go on the first call after the dialog has closed.
    void WatchIdleLink(bool mayRelease = true);
    // The instrument's clock, now or, while measuring, when measuring stops (then with the
    // time of the stop); false when it was not set now.
    bool SetDeviceClock(const wxDateTime& when);
    // Starts a configuration action on the configuration core's own link; true when it runs.
    bool StartConfigAction(int action);
    // The end event of an action's worker or of the configuration core's search: true while
    // the hand-over goes on (the core connects what its search found, then the action held
    // for it runs), else the main link is back. A probe thread's end (tag above 0) is only a
    // part of the search: nothing.
    bool EndConfigAction(OVKEvent& event);
    void AbortConfigAction() { m_actionCtrl.Abort(); }
    // An instrument the configuration core's search found.
    void ConfigDeviceFound(const OVKEvent& event) { m_actionCtrl.OnDeviceFound(event); }
    // The plug-ins' bookkeeping leaves the request list, then every plug-in goes without
    // handshake.
    void DeleteAllPlugins();
    // Closes what the session holds, in the order the threads need: the acquisition thread,
    // a configuration action, the plug-ins, the recording file, the instrument.
    void Shutdown();

    // The plug-in server on a free port of the range ("first-last" in WATTORA_PLUGIN_PORTS
    // replaces the default range, for tests side by side).
    static constexpr int kFirstPluginPort = 4141;
    static constexpr int kLastPluginPort = 4199;
    static constexpr const char* kPortRangeVariable = "WATTORA_PLUGIN_PORTS";
    static void GetPluginPortRange(int& first, int& last);
    bool OpenPluginServer();
    // After OpenPluginServer failed: whether other programs hold every port of the range (not
    // a refusal of the network itself).
    static bool ArePluginPortsTaken();
    int GetPluginPort() const { return m_host.GetPort(); }

    // The session's lines of the controller's state report (test hooks).
    wxString DescribeState() const;

    // WTCtrlModeOwner, WTPluginHostOwner.
    void ShowModeText(const wxString& text) override;
    bool IsInstrumentConnected() const override;
    bool IsInstrumentLent() const override { return m_connection.GetHolder() != WTInstrumentHolder::Controller; }
    wxString GetInstrumentLentReason() const override { return DescribeInstrumentHolder(m_connection.GetHolder()); }

    // WTInstrumentOwner: to the view; the watchdog is suspended here.
    void ShowDeviceState(const DeviceData& device, bool connected) override;
    void ShowDeviceProblem(const DeviceData& device, const wxString& problem) override;
    void ReportToUser(int level, const wxString& text) override;
    void RefreshCommandStates() override;
    void ShowBusy(const wxString& text) override;
    void SuspendWatchdog(bool suspend) override;
    void LinkLost() override;

    // WTPluginHostOwner, WTValueRequestOwner.
    wxEvtHandler* GetPluginEventTarget() override { return this; }
    int GetMode() const override { return m_mode.GetMode(); }
    void SetMode(int mode) override { m_mode.SetMode(mode); }
    int GetPreviousMode() const override { return m_mode.GetPreviousMode(); }
    int32_t GetFlags() const override { return m_mode.GetFlags(); }
    void SetFlags(int32_t bits) override { m_mode.SetFlags(bits); }
    void ClearFlags(int32_t bits) override { m_mode.ClearFlags(bits); }
    time_t GetFlagTime(int32_t bit) const override { return m_mode.GetFlagTime(bit).setAt; }
    bool IsRestricted() const override { return m_mode.IsRestricted(); }
    int CheckPermission(int kind, WTPluginConnection& plugin) override;
    // The instrument's current measuring mode, -1 while none is connected.
    int GetMeasuringMode() const override;
    void WriteInstrument(const void* bytes, size_t n) override;
    std::vector<int> AddValues(const std::vector<WTRequest>& requests, WTPluginConnection* plugin,
                               bool flag) override;
    int RemoveValue(const WTRequest& request, WTPluginConnection* plugin) override;
    void DropPluginRequests(WTPluginConnection& plugin) override;
    bool HasRequestBlocks() const override;
    std::vector<WTPluginConnection*> GetRequesters() const override;
    std::vector<std::pair<int32_t, int32_t>> GetLayout(WTPluginConnection& plugin) const override;
    std::vector<WTRequest> GetConfigurationRequests() const override;
    int CreateSemaphores(int pairs) override { return m_shm.CreateSemaphores(pairs); }
    wxString GetSemaphoreError() const override { return wxString::FromUTF8(m_shm.GetLastError()); }
    void DropPair(int32_t pair) override
    {
        if (pair >= 0)
            m_shm.DropPair(static_cast<unsigned>(pair));
    }
    std::vector<unsigned> TakeLatePairs() override { return m_shm.TakeLatePairs(); }
    void RemoveRetiredPairs() override { m_shm.RemoveRetiredPairs(); }
    bool GetPairMissed(int32_t pair, uint64_t& missed) const override;
    bool GetEndedPairMissed(int32_t pair, uint64_t& missed) const override;
    int GetSilentLimitSeconds() const override { return (m_shm.GetSilentLimit() + 999) / 1000; }
    void InitBlocks(int values) override { m_shm.InitBlocks(values); }
    int GetValueCount() const override;
    bool StartMeasuring() override { return m_dataPath.StartMeasuring(); }
    // No run is active while the instrument is lent (none starts): nothing is sent then.
    void StopMeasuring() override { IsInstrumentLent() ? m_dataPath.StopFetch() : m_dataPath.StopMeasuring(); }
    void ClearCommunicationError() override { m_communicationError = false; }
    wxString GetRecordingPath() const override;
    void StampRecordingDate() override;
    bool SaveRecording() override;
    void CloseRecording() override { ReplaceRecordFile(nullptr); }
    void ResetAssembler() override;
    void AttachRecordCounter() override;
    void CatalogueFromRecording() override;
    void CatalogueFromInstrument() override;
    void ClearCatalogue() override { m_catalogue.Clear(); }
    bool HasCommandList() const override { return m_catalogue.HasDeviceCommands(); }
    void RefreshValueCatalogue() override;
    void PrepareDevice() override { m_connection.PrepareDevice(); }
    bool QueryMeasuringMode(int& mode) override;
    std::vector<WTRequest> FindUnavailableRequests() override;
    void AddProjectPlugin(const std::string& program, const std::string& config) override;
    bool FindProjectConfig(int slot, std::string& config) const override;
    void FinishSaveProject() override { m_projects.GetFlow().FinishSaveProject(); }
    void OnAllPluginsClosed() override;
    void Log(WTHostLog level, const wxString& text) override;
    void LogRepeated(WTHostLog level, const wxString& text, int times) override;
    void OnExclusiveOwnerChanged(WTPluginConnection* plugin) override { m_exclusivePlugin = plugin; }

    // WTValueRequestOwner.
    const KMXValueEntryArray& GetSelectableValues() override { return m_catalogue.GetSelectableValues(); }
    void RestartRun() override { GetRun().RestartPlugins(); }
    void SendToPlugin(WTPluginConnection& plugin, const WTMessage& message) override;

    // The data path's view of the session.
    bool UsePcClock() const { return m_view && m_view->UsePcClock(); }

private:
    void OnFetchEnded(WTEvent& event);
    void TakeHeldDevice();

    WTCtrlSessionView* m_view;
    WTCtrlMode m_mode{this};
    KMXMeasuringMode m_measuringMode;
    wxSHM m_shm{true};
    std::unique_ptr<WTRecordFile> m_recordFile;
    KMXValueCatalogue m_catalogue;
    RecordingTriggerList m_triggers;
    KMXConfigCore m_configCore;
    KMXConfigActionCtrl m_actionCtrl;
    WTPluginConnection* m_exclusivePlugin = nullptr;
    bool m_communicationError = false;
    // A clock set asked for while measuring waits for the next stop.
    bool m_clockSetPending = false;
    // The driver goes and the device panel shows the instrument as not connected.
    void ReleaseDevice();
    // The loss of the connected instrument was told (once per connection).
    bool m_lossTold = false;
    // The loss was shown while a dialog held the driver; it is let go once the dialog closed.
    bool m_lossShownHeld = false;
    bool m_shutDown = false;
    DeviceData m_heldDevice;
    wxTimer m_heldDeviceTimer;
    WTInstrumentConnection m_connection;
    WTCtrlDataPath m_dataPath;
    WTPluginHost m_host;
    WTValueRequests m_values;
    WTSessionRecording m_recording{*this};
    WTSessionProjects m_projects{*this};
};

} // namespace ovk
