#pragma once

#include "controller/WTCtrlCommands.h"
#include "controller/WTCtrlDataPath.h"
#include "controller/core/WTCtrlMode.h"
#include "controller/core/WTInstrumentConnection.h"
#include "core/KMXModeSet.h"
#include "core/wxSHM.h"
#include "instrument/KMXValueCatalogue.h"
#include "recording/RecordingTriggerList.h"
#include "service/KMXConfigActionCtrl.h"
#include "service/KMXConfigCore.h"
#include "ui/WTMainWindow.h"

#include <wx/frame.h>

#include <memory>
#include <vector>

class wxBusyInfo;
class wxDateEvent;
class wxProgressDialog;
class wxTimer;
class wxTimerEvent;

namespace ovk {

class OVKEvent;
class RecordProgrammingDialog;
class WTBubbleArea;
class WTCtrlPluginHost;
class WTCtrlValueDialog;
class WTClientArea;
class DevicePanel;
class WTCtrlRecording;
class WTCtrlReport;
class WTCtrlSampling;
class WTCtrlSettings;
class WTEvent;
class WTFetch;
class WTKMXCommandDialog;
class WTLogWnd;
class WTLoopbackListener;
class WTPluginConnection;
class WTProject;
class WTRecordFile;
class WTRequestList;
class WTValueAssembler;
class WTWatchdog;

// The controller's one main window and the owner of everything the controller does. It stays
// thin: the instrument connection (WTInstrumentConnection), the mode and permissions
// (WTCtrlMode), the plug-in host and the data path live in their own classes, which the frame
// owns and forwards to.
class WTCtrl : public wxFrame,
               public WTMainWindow,
               public WTCtrlModeOwner,
               public WTInstrumentOwner
{
public:
    // Command ids (menus, tool bar, status bar button).
    enum Command
    {
        kCmdNewProject = 1001,
        kCmdQuit = 1005,
        kCmdStartAll = 1006,
        kCmdPauseAll = 1007,
        kCmdCloseAll = 1008,
        kCmdShowLog = 1018,
        kCmdReconnect = 1019,
        kCmdDisconnect = 1020,
        kCmdSearch = 1021,
        kCmdConfigure = 1022,
        kCmdLoadConfig = 1023,
        kCmdSaveConfig = 1024,
        kCmdProblemReport = 1025,
        kCmdDeviceInfo = 1026,
        kDevicePanelId = 1043
    };

    // The plug-in server listens on the first free loopback port of this range.
    static constexpr int kFirstPluginPort = 4141;
    static constexpr int kLastPluginPort = 4199;
    // "first-last" in this environment variable replaces the range (for tests).
    static constexpr const char* kPortRangeVariable = "WATTORA_PLUGIN_PORTS";
    static void GetPluginPortRange(int& first, int& last);
    static constexpr int kSharedMemorySize = 0x40000;

    WTCtrl();
    ~WTCtrl() override;

    // True when the construction could not finish (the start-up then ends).
    bool IsStartupAborted() const { return m_startupAborted; }

    // WTMainWindow.
    wxFrame* GetFrame() override { return this; }
    WTLogWnd* GetLogWindow() override { return m_logWindow; }
    WTBubbleArea* GetBubbleArea() override;
    void OpenRecording(const wxString& path) override;
    void OpenProject(const wxString& path) override;

    // WTCtrlModeOwner.
    void ShowModeText(const wxString& text) override;
    bool IsInstrumentConnected() const override;
    const WTPluginConnection* GetExclusivePlugin() const override { return m_exclusivePlugin; }

    // WTInstrumentOwner.
    void ShowDeviceState(const DeviceData& device, bool connected) override;
    void ReportToUser(int level, const wxString& text) override;
    void RefreshCommandStates() override;
    void ShowBusy(const wxString& text) override;
    void SuspendWatchdog(bool suspend) override;

    void SetUpStatusBar();
    void CreateMenuBar();
    bool CreateToolBar();
    void CreateClientArea();
    void NewProject();
    void UpdateTitle();
    void DeleteAllPlugins();

    // Instrument connection (forwarders).
    int CreateDeviceModel(const DeviceData& device) { return m_connection->CreateDeviceModel(device); }
    void CloseDevice() { m_connection->CloseDevice(); }
    int ApplyDevice(const DeviceData& device) { return m_connection->ApplyDevice(device); }
    int CompareDevice(const DeviceData& found, const DeviceData& wanted)
    {
        return WTInstrumentConnection::CompareDevice(found, wanted);
    }
    int IdentifyDevice(const DeviceData& device) { return m_connection->IdentifyDevice(device); }
    int ConnectMatchingDevice(const DeviceData& wanted);
    bool SaveDeviceParams(const DeviceData& device) { return m_connection->SaveDeviceParams(device); }
    bool PrepareDevice() { return m_connection->PrepareDevice(); }
    void ReadDeviceErrors();
    void GoIdle();
    void ReadScriptVariables() { m_connection->ReadScriptVariables(); }
    void RefreshValueCatalogue() { m_connection->RefreshValueCatalogue(); }
    void StartConfigAction(int action, const wxString& title);
    // The user's Disconnect: stops the run and releases the instrument.
    void Disconnect();

    // Measuring: an acquisition thread reads the link.
    bool IsMeasuring() const { return m_dataPath->IsMeasuring(); }
    // Stops measuring and joins the acquisition thread (a no-op while none runs).
    void StopFetch();

    // data path (forwarders).
    bool StartMeasuring() { return m_dataPath->StartMeasuring(); }
    void StopMeasuring() { m_dataPath->StopMeasuring(); }
    bool StartFetch() { return m_dataPath->StartFetch(); }
    void PostFetchEnded(int reason) { m_dataPath->PostFetchEnded(reason, std::string()); }
    bool ProcessValues(const uint32_t* first, const uint32_t* end)
    {
        return m_dataPath->GetRun().ProcessValues(first, end);
    }
    void SendRawToExclusivePlugin(const char* bytes, size_t count)
    {
        m_dataPath->SendRawToExclusivePlugin(bytes, count);
    }
    WTRequestList& GetRequestList() { return m_dataPath->GetRequestList(); }
    WTValueAssembler& GetAssembler() { return m_dataPath->GetAssembler(); }
    WTCtrlDataPath& GetDataPath() { return *m_dataPath; }

    // Value selection: the dialog's changes go through the plug-in host's request operations.
    int AddValue(const WTRequest& request, WTPluginConnection* plugin, int flags);
    int RemoveValue(const WTRequest& request, WTPluginConnection* plugin);
    wxString GetRequestQuery() const;
    int GetRequestBitCount() const;
    WTCtrlValueDialog* GetValueDialogs() { return m_valueDialogs.get(); }
    // The status bar's one-second clock.
    const wxTimer* GetClockTimer() const { return m_clockTimer; }

    WTCtrlMode& GetMode() { return m_mode; }
    WTInstrumentConnection& GetConnection() { return *m_connection; }
    KMXValueCatalogue& GetValueCatalogue() { return m_catalogue; }
    KMXConfigActionCtrl& GetActionCtrl() { return m_actionCtrl; }
    RecordProgrammingDialog* GetRecordDialog() { return m_recordDialog; }
    // main window: the client area, its device panel and its plug-in launcher.
    DevicePanel* GetDevicePanel() { return m_devicePanel; }
    WTClientArea* GetClientArea() { return m_clientArea; }
    void ExpandPluginPanel();
    void CollapsePluginPanel();
    WTCtrlRecording& GetRecording() { return *m_recording; }
    WTCtrlSampling& GetSampling() { return *m_sampling; }
    WTCtrlSettings& GetSettings() { return *m_settings; }
    int GetPluginPort() const;
    const KMXMeasuringMode& GetMeasuringMode() const { return m_measuringMode; }

    // A one-line description of the frame's state for the test hooks.
    wxString DescribeState() const;

private:
    friend class WTCtrlCommands; // the commands act on the frame's members
    friend class WTCtrlDataPath; // reads the frame's members the data path runs on
    friend class WTCtrlPluginHost; // the plug-in host's side of the frame
    friend class WTCtrlRecording;  // recording control: the frame's side

    bool OpenPluginServer();
    void RegisterTestCommands();
    bool IsIdle() const;
    // Whether a found instrument may become the connected one now.
    bool CanTakeDevice() const;

    void OnClose(wxCloseEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event);
    void OnMenu(wxCommandEvent& event);
    void OnSearchListToggled(WTEvent& event);
    void OnDeviceChosen(OVKEvent& event);
    void OnActionProgress(OVKEvent& event);
    void OnActionStart(OVKEvent& event);
    void OnActionEnd(OVKEvent& event);
    void OnActionMessage(OVKEvent& event);
    void OnRemoteSetup(WTEvent& event);
    void OnReconnect(WTEvent& event);
    void OnLinkClicked(wxCommandEvent& event);
    void OnSetDeviceClock(wxDateEvent& event);
    void OnFetchEnded(WTEvent& event) { m_dataPath->OnFetchEnded(event); }
    // plug-in host (forwarders).
    void OnStartAll(wxCommandEvent& event);
    void OnPauseAll(wxCommandEvent& event);
    void OnCloseAll(wxCommandEvent& event);

    // --- members in the order the frame builds them ---
    // Plug-in server. Until the plug-in host's WTServer lands, a plain loopback listener
    // holds the port, so that start-up finds a free one and fails when there is none.
    WTLoopbackListener* m_server = nullptr;
    int m_nextPluginId = 0;
    wxSHM m_shm{true};
    WTWatchdog* m_watchdog = nullptr; // plug-in host: the acknowledgement watcher
    std::vector<WTPluginConnection*> m_connections;
    KMXMeasuringMode m_measuringMode;
    bool m_newProjectPending = false;
    bool m_projectClosing = false;
    bool m_openProjectPending = false;
    wxString m_projectToOpen;
    bool m_quitPending = false;
    bool m_openRecordingPending = false;
    WTCtrlMode m_mode{this};
    wxTimer* m_clockTimer = nullptr;
    WTPluginConnection* m_exclusivePlugin = nullptr;
    bool m_communicationError = false;
    WTRecordFile* m_recordFile = nullptr;
    WTProject* m_project = nullptr;          // project files: the current project
    // data path: the request list, the frame assembler and the acquisition thread
    std::unique_ptr<WTCtrlDataPath> m_dataPath;
    KMXValueCatalogue m_catalogue;
    // plug-in host: the plug-in descriptions of the scan go here
    wxProgressDialog* m_actionProgress = nullptr;
    WTKMXCommandDialog* m_valueDialog = nullptr;
    RecordProgrammingDialog* m_recordDialog = nullptr;
    WTLogWnd* m_logWindow = nullptr;
    WTClientArea* m_clientArea = nullptr;
    KMXConfigCore m_configCore;
    KMXConfigActionCtrl m_actionCtrl;
    std::unique_ptr<WTCtrlReport> m_report;
    RecordingTriggerList m_triggers;

    // --- the frame's helpers ---
    // plug-in host: server, connections, dispatcher, run control, watchdog, launcher
    std::unique_ptr<WTCtrlPluginHost> m_pluginHost;
    // recording control: commands, trigger events, the recording summary
    std::unique_ptr<WTCtrlRecording> m_recording;
    // the sampling run's windows
    std::unique_ptr<WTCtrlSampling> m_sampling;
    std::unique_ptr<WTCtrlSettings> m_settings; // instrument settings and device information
    std::unique_ptr<WTInstrumentConnection> m_connection;
    WTCtrlCommands m_commands{*this};
    // main window: makes, points and runs the value selection dialog
    std::unique_ptr<WTCtrlValueDialog> m_valueDialogs;
    DevicePanel* m_devicePanel = nullptr; // the client area's
    std::unique_ptr<wxBusyInfo> m_busy;
    wxString m_projectName;
    bool m_startupAborted = false;
    // A clock set asked for while measuring waits for the next stop.
    bool m_clockSetPending = false;

    wxDECLARE_EVENT_TABLE();
};

} // namespace ovk
