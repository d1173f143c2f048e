#pragma once

#include "controller/WTCtrlCommands.h"
#include "controller/core/WTCtrlSession.h"
#include "ui/WTMainWindow.h"

#include <wx/frame.h>

#include <memory>

class wxBusyInfo;
class wxDateEvent;
class wxProgressDialog;
class wxTimer;
class wxTimerEvent;

namespace ovk {

class DevicePanel;
class OVKEvent;
class RecordProgrammingDialog;
class WTBubbleArea;
class WTClientArea;
class WTCtrlPluginHost;
class WTCtrlProject;
class WTCtrlRecording;
class WTCtrlReport;
class WTCtrlSampling;
class WTCtrlSettings;
class WTCtrlValueDialog;
class WTCtrlWaitView;
class WTEvent;
class WTLogWnd;

// The controller's one main window. It holds no controller state: the session
// (controller/core/WTCtrlSession) owns the mode, the instrument connection, the plug-in host
// and the data path; the frame creates it, forwards the menu commands and its window events to
// it, and draws what it reports (WTCtrlSessionView).
class WTCtrl : public wxFrame, public WTMainWindow, public WTCtrlSessionView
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

    WTCtrl();
    ~WTCtrl() override;

    // True when the construction could not finish (the start-up then ends).
    bool IsStartupAborted() const { return m_startupAborted; }

    WTCtrlSession& GetSession() { return *m_session; }
    const WTCtrlSession& GetSession() const { return *m_session; }

    // WTMainWindow.
    wxFrame* GetFrame() override { return this; }
    WTLogWnd* GetLogWindow() override { return m_logWindow; }
    WTBubbleArea* GetBubbleArea() override;
    void OpenRecording(const wxString& path) override;
    void OpenProject(const wxString& path) override;

    // WTCtrlSessionView.
    void ShowModeText(const wxString& text) override;
    void ShowDeviceState(const DeviceData& device, bool connected) override;
    void ShowDeviceProblem(const DeviceData& device, const wxString& problem) override;
    void ReportToUser(int level, const wxString& text) override;
    void ReportRepeated(int level, const wxString& text, int times) override;
    void RefreshCommandStates() override;
    void ShowBusy(const wxString& text) override;
    void ShowIdle(bool connected) override;
    void ShowDisconnected() override;
    bool UsePcClock() const override;

    // Session shortcuts the tests and the frame's helpers use.
    int ApplyDevice(const DeviceData& device) { return m_session->GetConnection().ApplyDevice(device); }
    WTCtrlMode& GetMode() { return m_session->GetCtrlMode(); }
    KMXConfigActionCtrl& GetActionCtrl() { return m_session->GetActionCtrl(); }
    // A configuration action with its progress dialog.
    void StartConfigAction(int action, const wxString& title);
    // The user's Disconnect: stops the run and releases the instrument.
    void Disconnect();

    WTCtrlValueDialog* GetValueDialogs() { return m_valueDialogs.get(); }
    // The status bar's one-second clock.
    const wxTimer* GetClockTimer() const { return m_clockTimer; }
    RecordProgrammingDialog* GetRecordDialog() { return m_recordDialog; }
    // main window: the client area, its device panel and its plug-in launcher.
    DevicePanel* GetDevicePanel() { return m_devicePanel; }
    void ExpandPluginPanel();
    void CollapsePluginPanel();
    WTCtrlRecording& GetRecording() { return *m_recording; }
    WTCtrlSampling& GetSampling() { return *m_sampling; }
    WTCtrlSettings& GetSettings() { return *m_settings; }
    WTCtrlPluginHost& GetPluginHost() { return *m_pluginHost; }
    WTCtrlProject& GetProject() { return *m_project; }
    void ShowLogWindow();

    // A one-line description of the frame's state for the test hooks.
    wxString DescribeState() const;

private:
    void SetUpStatusBar();
    void CreateClientArea();
    void LayOutClientArea();
    void UpdateTitle();
    void RegisterTestCommands();

    void OnClose(wxCloseEvent& event);
    // A termination signal: closing without questions (WTApp).
    void OnEndSession(wxCloseEvent& event);
    void CloseWindow(wxCloseEvent& event, bool sessionEnds);
    void OnTimer(wxTimerEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event);
    void OnMenu(wxCommandEvent& event);
    void OnSearchListToggled(WTEvent& event);
    void OnDeviceChosen(OVKEvent& event);
    void OnActionProgress(OVKEvent& event);
    void OnActionEnd(OVKEvent& event);
    void OnActionMessage(OVKEvent& event);
    void OnActionDeviceFound(OVKEvent& event);
    void ShowActionProgress();
    void OnRemoteSetup(WTEvent& event);
    void OnReconnect(WTEvent& event);
    void OnLinkClicked(wxCommandEvent& event);
    void OnSetDeviceClock(wxDateEvent& event);
    void OnStartAll(wxCommandEvent& event);
    void OnPauseAll(wxCommandEvent& event);
    void OnCloseAll(wxCommandEvent& event);

    // The session goes last: the helpers below hold it.
    // Before the session: the session's last words on the link may still wait.
    std::unique_ptr<WTCtrlWaitView> m_waitView;
    std::unique_ptr<WTCtrlSession> m_session;
    wxTimer* m_clockTimer = nullptr;
    wxProgressDialog* m_actionProgress = nullptr;
    // The title of the configuration action's progress window, for each of its steps.
    wxString m_actionTitle;
    RecordProgrammingDialog* m_recordDialog = nullptr;
    WTLogWnd* m_logWindow = nullptr;
    WTClientArea* m_clientArea = nullptr;
    DevicePanel* m_devicePanel = nullptr; // the client area's
    std::unique_ptr<wxBusyInfo> m_busy;
    bool m_startupAborted = false;

    // The frame's helpers: the plug-in host's window side, the recording commands and
    // dialogs, the menus and tool bar, the value selection dialog.
    std::unique_ptr<WTCtrlPluginHost> m_pluginHost;
    std::unique_ptr<WTCtrlRecording> m_recording;
    WTCtrlCommands m_commands{*this};
    std::unique_ptr<WTCtrlValueDialog> m_valueDialogs;
    std::unique_ptr<WTCtrlReport> m_report;       // the problem report's steps and its form
    std::unique_ptr<WTCtrlSampling> m_sampling;   // the sampling run's windows
    std::unique_ptr<WTCtrlSettings> m_settings;   // instrument settings and device information
    std::unique_ptr<WTCtrlProject> m_project;     // the project commands' windows

    wxDECLARE_EVENT_TABLE();
};

} // namespace ovk
