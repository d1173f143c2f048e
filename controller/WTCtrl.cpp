#include "controller/WTCtrl.h"
#include "controller/WTCtrlReport.h"
#include "controller/WTCtrlExport.h"

#include "controller/WTCtrlPluginHost.h"
#include "controller/WTCtrlValueDialog.h"
#include "controller/WTCtrlRecording.h"
#include "controller/WTCtrlSampling.h"
#include "controller/WTCtrlSettings.h"
#include "core/WTMessage.h"
#include "ui/WTDeviceEvents.h"
#include "core/WTSocket.h"
#include "core/WTVersion.h"
#include "dialogdesc/wxRemoteKmxDialog.h"
#include "instrument/KMXLinkLimits.h"
#include "instrument/WTKMXBase.h"
#include "recording/RecordProgrammingDialog.h"
#include "ui/DevicePanel.h"
#include "ui/WTClientArea.h"
#include "ui/WTHtmlText.h"
#include "ui/WTPluginPanel.h"
#include "ui/WTLog.h"
#include "ui/WTLogWnd.h"
#include "ui/WTModal.h"
#include "ui/WTStatBar.h"
#include "ui/WTTestHooks.h"

#include <wx/artprov.h>

#include <algorithm>
#include <wx/busyinfo.h>
#include <wx/button.h>
#include <wx/dateevt.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

namespace ovk {

namespace {

constexpr int kStatusText = 1;
constexpr int kStatusMode = 2;
constexpr int kStatusClock = 3;

#define EVT_OVK(type, func) wx__DECLARE_EVT0(type, wxEVENT_HANDLER_CAST(OVKEventFunction, func))
#define EVT_WT(type, func) wx__DECLARE_EVT0(type, wxEVENT_HANDLER_CAST(WTEventFunction, func))

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(WTCtrl, wxFrame)
    // plug-in host: socket event 1000 -> OnServerEvent, watchdog ping and report
    EVT_CLOSE(WTCtrl::OnClose)
    EVT_UPDATE_UI_RANGE(WTCtrl::kCmdNewProject, 1041, WTCtrl::OnUpdateUI)
    EVT_UPDATE_UI(WTCtrl::kDevicePanelId, WTCtrl::OnUpdateUI)
    EVT_MENU_RANGE(1001, 1005, WTCtrl::OnMenu)
    EVT_MENU(WTCtrl::kCmdStartAll, WTCtrl::OnStartAll)
    EVT_MENU(WTCtrl::kCmdCloseAll, WTCtrl::OnCloseAll)
    EVT_MENU(WTCtrl::kCmdPauseAll, WTCtrl::OnPauseAll)
    // plug-in host: 1006 OnStartAll, 1007 OnPauseAll, 1008 OnCloseAll
    EVT_MENU_RANGE(1011, 1041, WTCtrl::OnMenu)
    EVT_TIMER(wxID_ANY, WTCtrl::OnTimer)
    EVT_BUTTON(WTCtrl::kCmdShowLog, WTCtrl::OnMenu)
    // plug-in host: the launcher's link event -> OnLinkClicked, plug-in messages
    EVT_WT(WTEVT_SEARCH_LIST_TOGGLED, WTCtrl::OnSearchListToggled)
    EVT_OVK(OVKEVT_DEVICE_CHOSEN, WTCtrl::OnDeviceChosen)
    EVT_OVK(OVKEVT_PROGRESS, WTCtrl::OnActionProgress)
    EVT_OVK(OVKEVT_THREAD_START, WTCtrl::OnActionStart)
    EVT_OVK(OVKEVT_THREAD_END, WTCtrl::OnActionEnd)
    EVT_OVK(OVKEVT_MESSAGE, WTCtrl::OnActionMessage)
    EVT_WT(WTEVT_REMOTE_SETUP, WTCtrl::OnRemoteSetup)
    EVT_WT(WTEVT_RECONNECT, WTCtrl::OnReconnect)
    EVT_COMMAND(wxID_ANY, WTEVT_HTML_LINK_CLICKED, WTCtrl::OnLinkClicked)
    // recording control: WTCtrlRecording binds the trigger events (start and stop writing)
    EVT_WT(WTEVT_FETCH_ENDED, WTCtrl::OnFetchEnded)
wxEND_EVENT_TABLE()
// clang-format on

WTCtrl::WTCtrl()
{
    m_dataPath = std::make_unique<WTCtrlDataPath>(*this);
    // 1. Members (above); the connection handling works on the frame's members.
    m_connection = std::make_unique<WTInstrumentConnection>(*this, m_mode, m_measuringMode, m_catalogue,
                                                            m_configCore, m_actionCtrl);
    // 2. The frame.
    Create(nullptr, wxID_ANY, "Wattora", wxPoint(0, 0), wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame");
    SetIcon(wxArtProvider::GetIcon(wxART_EXECUTABLE_FILE, wxART_FRAME_ICON));
    // 3. The plug-in host; its watchdog thread runs from here on.
    m_pluginHost = std::make_unique<WTCtrlPluginHost>(*this);
    m_pluginHost->StartWatchdog();
    // 4. The log window (hidden).
    m_logWindow = new WTLogWnd(this);
    // 5.
    m_mode.SetFlagsExactly(WTCtrlMode::kStopped);
    // 6.
    SetUpStatusBar();
    // 7.
    CreateMenuBar();
    // 8. The plug-in scan fills the descriptions and the "Start plugin" menu.
    m_pluginHost->ScanPlugins();
    // 9.
    if (!CreateToolBar()) {
        m_startupAborted = true;
        return;
    }
    // 10. The shared-memory block.
    if (m_shm.Create(kSharedMemorySize)) {
        m_mode.SetRestricted(false);
        m_mode.SetMode(WTCtrlMode::kConfig);
        // data path: attach the block's double-buffer pointers to the frame assembler.
    } else {
        m_mode.SetRestricted(true);
        m_mode.SetMode(WTCtrlMode::kNone);
        WTLog::Warning(_("The controller is in <a href=\"help:// restricted\">restricted mode</a>. You can "
                         "only view existing records."));
        // Say why when the reason is one the user can act on: the names are per machine.
        if (m_shm.IsForeignOwner())
            WTLog::Warning(wxString::Format(
                _("Another user's program holds \"%s\" on this computer. Start Wattora with the "
                  "environment variable WATTORA_IPC_PREFIX set (for example to your user name) to "
                  "give this controller names of its own."),
                HtmlEscape(wxString::FromUTF8(m_shm.GetForeignName()))));
    }
    // 11.
    m_nextPluginId = 1001;
    // 12.
    if (!OpenPluginServer()) {
        WTMessageBox(_("Failed to initialize network. Please make sure that your firewall is not blocking "
                       "Wattora"),
                     _("Error"), wxOK | wxICON_ERROR);
        m_startupAborted = true;
        return;
    }
    // 13.
    CreateClientArea();
    // 14.
    NewProject();
    // 15.
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->SetMinSize(wxSize(GetToolBar() ? GetToolBar()->GetBestSize().GetWidth() : 0, -1));
    box->Add(m_clientArea, 1, wxEXPAND);
    SetSizer(box);
    box->SetSizeHints(this);
    SetSize(wxSize(std::max(GetSize().GetWidth(), 720), std::max(GetSize().GetHeight(), 480)));
    // 16. The controller's own two values, "DATE_MS" ("*TST? 20") and "TIME_MS" ("*TST? 21").
    m_dataPath->AddControllerValues();
    // 17.
    m_actionCtrl.SetCore(&m_configCore);
    m_actionCtrl.SetEventTarget(this);
    m_report = std::make_unique<WTCtrlReport>(*this);
    m_triggers.SetEventHandler(this);
    // 18.
    m_recordDialog = new RecordProgrammingDialog(&m_triggers, this, wxID_ANY, _("Program recording"));
    Bind(wxEVT_DATE_CHANGED, &WTCtrl::OnSetDeviceClock, this, m_recordDialog->GetId());
    // recording control (binds the trigger events)
    m_recording = std::make_unique<WTCtrlRecording>(*this);
    m_sampling = std::make_unique<WTCtrlSampling>(*this);
    WTCtrlExport::RegisterTestCommands();
    m_settings = std::make_unique<WTCtrlSettings>(*this);
    // 19. The value selection dialog "Select command".
    m_valueDialogs = std::make_unique<WTCtrlValueDialog>(*this);
    m_valueDialog = m_valueDialogs->GetDialog();

    RegisterTestCommands();
}

WTCtrl::~WTCtrl()
{
    // Nothing may use the link, the driver or a connection once they are gone: every thread
    // that reads or writes them stops first.
    StopFetch();
    m_actionCtrl.Abort();
    // A configuration action that was cut short still has the instrument on its own link.
    if (m_configCore.IsLinkOpen()) {
        m_configCore.SendCommand("GTL");
        m_configCore.CloseLink();
    }
    if (m_devicePanel)
        m_devicePanel->StopSearch();
    DeleteAllPlugins();
    // recording control: a recording cut short by closing the window is saved, not left
    // for recovery.
    if (m_recording)
        m_recording->CloseRecordFile();
    if (m_server) {
        m_server->Close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_connection)
        m_connection->CloseDevice();
    // The plug-in host with its watchdog thread (waits for its end).
    m_pluginHost.reset();
    if (m_clockTimer) {
        m_clockTimer->Stop();
        delete m_clockTimer;
        m_clockTimer = nullptr;
    }
    if (!m_mode.IsRestricted())
        m_shm.CloseSemaphores();
    if (m_logWindow) {
        delete m_logWindow;
        m_logWindow = nullptr;
    }
    m_busy.reset();
}

void WTCtrl::GetPluginPortRange(int& first, int& last)
{
    first = kFirstPluginPort;
    last = kLastPluginPort;
    // Tests running side by side give each controller a range of its own.
    wxString range;
    long a = 0;
    long b = 0;
    if (wxGetEnv(kPortRangeVariable, &range) && range.BeforeFirst('-').ToLong(&a) &&
        range.AfterFirst('-').ToLong(&b) && 0 < a && a <= b && b < 65536) {
        first = static_cast<int>(a);
        last = static_cast<int>(b);
    }
}

bool WTCtrl::OpenPluginServer()
{
    int first = 0;
    int last = 0;
    GetPluginPortRange(first, last);
    if (!m_pluginHost->OpenServer(first, last))
        return false;
    WTTestHooks::Report("port", wxString::Format("%d", GetPluginPort()));
    return true;
}

int WTCtrl::GetPluginPort() const
{
    return m_pluginHost ? m_pluginHost->GetHost().GetPort() : 0;
}

void WTCtrl::SetUpStatusBar()
{
    auto* bar = new WTStatBar(this);
    bar->SetFieldsCount(4);
    SetStatusBar(bar);
    // 150 pixels each for the button and the clock, wider where the language's button text or
    // date form needs more, so that neither is cut off.
    const int clockWidth = bar->GetTextExtent(wxDateTime::Now().Format("%x, %X")).GetWidth() + 48;
    const int widths[4] = {std::max(150, bar->GetLogButton()->GetBestSize().GetWidth() + 4), -2, -1,
                           std::max(150, clockWidth)};
    bar->SetStatusWidths(4, widths);
    m_clockTimer = new wxTimer(this);
    m_clockTimer->Start(1000);
    SetStatusText(wxDateTime::Now().Format("%c"), kStatusClock);
}

void WTCtrl::OnTimer(wxTimerEvent&)
{
    SetStatusText(wxDateTime::Now().Format("%x, %X"), kStatusClock);
}

int WTCtrl::AddValue(const WTRequest& request, WTPluginConnection* plugin, int flags)
{
    return m_pluginHost->AddValues({request}, plugin, flags != 0).front();
}

int WTCtrl::RemoveValue(const WTRequest& request, WTPluginConnection* plugin)
{
    return m_pluginHost->RemoveValue(request, plugin);
}

wxString WTCtrl::GetRequestQuery() const
{
    return m_dataPath->GetRequestList().BuildQuery();
}

int WTCtrl::GetRequestBitCount() const
{
    return m_dataPath->GetRequestList().GetBitCount();
}

void WTCtrl::CreateMenuBar()
{
    m_commands.CreateMenuBar();
}

bool WTCtrl::CreateToolBar()
{
    return m_commands.CreateToolBar();
}

void WTCtrl::CreateClientArea()
{
    // The device panel looks for the last used instrument on its interface by itself.
    m_clientArea = new WTClientArea(this, m_mode.IsRestricted());
    m_devicePanel = m_clientArea->GetDevicePanel();
    m_devicePanel->SetHeldPorts([] {
        std::vector<wxString> held;
        if (IsDeviceConnected())
            held.push_back(GetCurrentDriver()->GetDeviceData().GetPort());
        return held;
    });
    if (m_pluginHost)
        for (const WTPluginDescription& description : m_pluginHost->GetHost().GetDescriptions())
            m_clientArea->GetPluginPanel()->AddPlugin(description);
}

WTBubbleArea* WTCtrl::GetBubbleArea()
{
    return m_clientArea;
}

void WTCtrl::ExpandPluginPanel()
{
    if (m_clientArea)
        m_clientArea->ExpandPluginPanel();
}

void WTCtrl::CollapsePluginPanel()
{
    if (m_clientArea)
        m_clientArea->CollapsePluginPanel();
}

void WTCtrl::NewProject()
{
    // project files: with no project yet, an empty WTProject ("no project") is made here.
    m_mode.SetFlags(WTCtrlMode::kPaused);
    // The name an unsaved project carries (a name, not a message: it is not translated).
    m_projectName = _("no project");
    UpdateTitle();
}

void WTCtrl::UpdateTitle()
{
    SetTitle(wxString::Format("Wattora %s: [%s] %s", kProgramVersion, m_projectName, wxString()));
}

void WTCtrl::DeleteAllPlugins()
{
    // Each connection's socket is shut down, its reader joined, the record freed; the request
    // list drops the plug-ins' bookkeeping.
    if (!m_pluginHost)
        return;
    for (WTPluginConnection* plugin : m_pluginHost->GetHost().GetConnections())
        GetRequestList().RemovePlugin(plugin);
    m_exclusivePlugin = nullptr;
    m_pluginHost->GetHost().DeleteAllPlugins();
}

void WTCtrl::OpenRecording(const wxString& path)
{
    if (m_recording)
        m_recording->OpenRecording(path);
}

void WTCtrl::OpenProject(const wxString&)
{
    // project files: opening a project named on the command line comes with them.
}

void WTCtrl::ShowModeText(const wxString& text)
{
    if (GetStatusBar())
        SetStatusText(text, kStatusMode);
    // A device found by a search must not replace the driver under a run.
    if (m_mode.GetMode() != WTCtrlMode::kConfig && m_devicePanel)
        m_devicePanel->StopSearch();
}

bool WTCtrl::IsInstrumentConnected() const
{
    return IsDeviceConnected();
}

void WTCtrl::ShowDeviceState(const DeviceData& device, bool connected)
{
    if (m_devicePanel)
        m_devicePanel->SetDevice(device, connected);
    if (WTTestHooks::IsActive())
        WTTestHooks::Report("device", DescribeState());
}

void WTCtrl::ReportToUser(int level, const wxString& text)
{
    WTLog::Post(level, text);
}

void WTCtrl::RefreshCommandStates()
{
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

void WTCtrl::ShowBusy(const wxString& text)
{
    m_busy.reset();
    if (!text.empty())
        m_busy = std::make_unique<wxBusyInfo>(text, this);
}

void WTCtrl::SuspendWatchdog(bool suspend)
{
    if (m_pluginHost && m_pluginHost->GetHost().GetWatchdog())
        m_pluginHost->GetHost().GetWatchdog()->SetSuspended(suspend);
}

bool WTCtrl::IsIdle() const
{
    return m_mode.GetMode() == WTCtrlMode::kConfig && !IsMeasuring();
}

bool WTCtrl::CanTakeDevice() const
{
    // Plug-ins that wait, paused, for an instrument that was lost keep their values: the
    // instrument may come back under them. Only a run in progress holds the link.
    const int mode = m_mode.GetMode();
    const bool paused = mode == WTCtrlMode::kInteractive && !IsDeviceConnected();
    return (mode == WTCtrlMode::kConfig || paused) && !IsMeasuring() &&
           !m_mode.HasFlags(WTCtrlMode::kStopAckAwaited);
}

void WTCtrl::StopFetch()
{
    if (m_dataPath)
        m_dataPath->StopFetch();
}

int WTCtrl::ConnectMatchingDevice(const DeviceData& wanted)
{
    return m_connection->ConnectMatchingDevice(wanted, m_devicePanel ? m_devicePanel->GetFoundDevices()
                                                                     : DeviceDataArray());
}

void WTCtrl::ReadDeviceErrors()
{
    m_communicationError = true;
    m_mode.SetFlags(WTCtrlMode::kPaused);
    // The continuation after the acknowledgements reports the error.
    if (m_pluginHost)
        m_pluginHost->GetRun().StopPlugins();
    m_connection->ReadDeviceErrorList();
}

void WTCtrl::GoIdle()
{
    ExpandPluginPanel();
    if (m_pluginHost)
        m_pluginHost->GetRun().SendToAllPlugins(WTPROTOCOL_IDLE);
    m_mode.SetMode(WTCtrlMode::kConfig);
    m_mode.SetFlags(WTCtrlMode::kPaused);
    m_mode.ClearFlags(WTCtrlMode::kRestartPending);
    if (m_devicePanel) {
        m_devicePanel->EnableLinks(true);
        if (!IsDeviceConnected())
            m_devicePanel->EnableSearch(true);
    }
    if (m_clockSetPending && !IsMeasuring()) {
        m_clockSetPending = false;
        m_connection->SetDeviceClock(wxDateTime::Now());
    }
}

void WTCtrl::Disconnect()
{
    m_mode.SetFlags(WTCtrlMode::kPaused);
    m_mode.ClearFlags(WTCtrlMode::kRestartPending);
    if (m_pluginHost)
        m_pluginHost->GetRun().StopPlugins();
    StopFetch();
    DeviceData last;
    if (WTKMXBase* driver = GetCurrentDriver())
        last = driver->GetDeviceData();
    m_connection->CloseDevice();
    ShowDeviceState(last, false);
    if (m_devicePanel) {
        m_devicePanel->EnableLinks(true);
        m_devicePanel->EnableSearch(true);
    }
    UpdateTitle();
    RefreshCommandStates();
}

void WTCtrl::StartConfigAction(int action, const wxString& title)
{
    if (m_connection->StartConfigAction(action) != KMXConfigActionCtrl::kStarted || m_actionProgress)
        return;
    m_actionProgress = new wxProgressDialog(title, wxString(' ', 100), 100, this,
                                            wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_SMOOTH);
}

void WTCtrl::OnClose(wxCloseEvent& event)
{
    m_quitPending = true;
    // A value dialog still open must not outlive its plug-ins and its parent.
    if (m_valueDialogs)
        m_valueDialogs->CloseDialog();
    // The plug-ins close first (newest first); the last one's going destroys the frame.
    // project files: the project side of closing.
    if (!event.CanVeto() || !m_pluginHost || m_pluginHost->CloseForQuit())
        Destroy();
}

void WTCtrl::OnUpdateUI(wxUpdateUIEvent& event)
{
    m_commands.OnUpdateUI(event);
    // The device panel's links follow the idle mode.
    if (event.GetId() == kDevicePanelId && m_devicePanel) {
        const bool idle = m_mode.GetMode() == WTCtrlMode::kConfig;
        if (m_devicePanel->AreLinksEnabled() != idle)
            m_devicePanel->EnableLinks(idle);
    }
}

void WTCtrl::OnMenu(wxCommandEvent& event)
{
    m_commands.Execute(event.GetId());
}

void WTCtrl::OnPauseAll(wxCommandEvent&)
{
    m_commands.PauseAll();
}

void WTCtrl::OnStartAll(wxCommandEvent&)
{
    CollapsePluginPanel();
    m_pluginHost->GetRun().OnStartAll();
}

void WTCtrl::OnCloseAll(wxCommandEvent&)
{
    m_pluginHost->GetRun().CloseAllPlugins();
}

void WTCtrl::OnSearchListToggled(WTEvent&)
{
    Layout();
}

void WTCtrl::OnDeviceChosen(OVKEvent& event)
{
    m_connection->ChooseDevice(event.GetDeviceData(), CanTakeDevice());
    RefreshCommandStates();
}

void WTCtrl::OnActionProgress(OVKEvent& event)
{
    if (m_actionProgress && !m_actionProgress->Update(std::clamp(event.GetCode(), 0, 100), event.GetMessage()))
        m_actionCtrl.Abort();
}

void WTCtrl::OnActionStart(OVKEvent&) {}

void WTCtrl::OnActionEnd(OVKEvent& event)
{
    m_actionCtrl.OnThreadEnd(event);
    if (m_actionProgress) {
        m_actionProgress->Update(100, event.GetMessage());
        delete m_actionProgress;
        m_actionProgress = nullptr;
    }
    m_connection->EndConfigAction();
}

void WTCtrl::OnActionMessage(OVKEvent& event)
{
    const int code = event.GetCode();
    WTLog::Post(code >= 1 ? WTLog::kMessage : (code < 0 ? WTLog::kError : WTLog::kWarning), event.GetMessage());
}

void WTCtrl::OnRemoteSetup(WTEvent&)
{
    WTKMXBase* driver = GetCurrentDriver();
    if (!IsDeviceConnected() || !IsIdle())
        return;
    std::unique_ptr<wxRemoteKmxDialog> dialog;
    {
        wxBusyInfo busy(_("Starting remote configuration..."), this);
        driver->SetLanguage(1);
        driver->KMXDevice::Write("*CLS;FRMT 0");
        dialog = std::make_unique<wxRemoteKmxDialog>(this, wxID_ANY, _("KMX Setup Dialog"), driver->GetIO(),
                                                     KMXLinkLimits::Get().answerMs);
    }
    WTShowModal(*dialog);
    dialog.reset();
    driver->KMXDevice::Write("*CLS;FRMT 1");
    m_connection->UpdateMeasuringMode();
    m_catalogue.SetDevice(driver->GetDeviceData(), m_measuringMode);
}

void WTCtrl::OnReconnect(WTEvent&)
{
    // A lost instrument is disconnected already; stopping the plug-ins again would only ask
    // them for another acknowledgement.
    if (IsDeviceConnected())
        Disconnect();
    const DeviceData last = WTClientArea::ReadDeviceParams();
    if (last.GetPort().empty() || !m_devicePanel || m_devicePanel->SearchOnInterface(last) != 0)
        WTLog::Warning(_("Error connecting to last used device. Please check the connection or use 'search for "
                         "devices'"));
}

void WTCtrl::OnLinkClicked(wxCommandEvent& event)
{
    if (m_pluginHost)
        m_pluginHost->OnLinkClicked(event.GetString());
}

void WTCtrl::OnSetDeviceClock(wxDateEvent& event)
{
    if (!IsDeviceConnected())
        return;
    // The acquisition thread is the only reader of the link while measuring: the clock is
    // set once measuring has stopped.
    if (IsMeasuring()) {
        m_clockSetPending = true;
        WTLog::Message(_("The KMX clock is set when measuring stops."));
        return;
    }
    m_connection->SetDeviceClock(event.GetDate());
}

wxString WTCtrl::DescribeState() const
{
    wxString state;
    state << "mode=" << m_mode.GetMode() << "\n";
    state << "previousmode=" << m_mode.GetPreviousMode() << "\n";
    state << "flags=" << m_mode.GetFlags() << "\n";
    state << "restricted=" << m_mode.GetRestricted() << "\n";
    state << "title=" << GetTitle() << "\n";
    state << "port=" << GetPluginPort() << "\n";
    state << "connected=" << (IsDeviceConnected() ? 1 : 0) << "\n";
    if (WTKMXBase* driver = GetCurrentDriver())
        state << "device=" << driver->GetDeviceData().GetIdnString() << "\n";
    state << "measuringmode=" << m_measuringMode.GetNumber() << "\n";
    for (const WTRequest& request : m_dataPath->GetRequestList().GetBlockRequests())
        state << "request=" << request.GetValue() << " " << request.GetRequestString() << " "
              << request.GetModes().GetMaskInt() << " " << request.GetDatatype() << "\n";
    if (m_pluginHost)
        state << m_pluginHost->DescribeState();
    if (m_recording)
        state << m_recording->DescribeState();
    if (m_clientArea)
        state << m_clientArea->DescribeState();
    if (GetStatusBar()) {
        state << "status=" << GetStatusBar()->GetStatusText(kStatusMode) << "\n";
        state << "clock=" << GetStatusBar()->GetStatusText(kStatusClock) << "\n";
    }
    if (m_logWindow) {
        for (const WTLogEntry& entry : m_logWindow->GetEntries()) {
            wxString text = entry.text;
            text.Replace("\n", "\\n");
            state << "log=" << entry.level << " " << text << "\n";
        }
    }
    return state;
}

void WTCtrl::RegisterTestCommands()
{
    if (!WTTestHooks::IsActive())
        return;
    WTTestHooks::AddCommand("state", [this](const wxString&) { WTTestHooks::Report("state", DescribeState()); });
    WTTestHooks::AddCommand("setclock", [this](const wxString&) {
        if (m_recordDialog)
            m_recordDialog->RequestClockSet();
        WTTestHooks::Report("clockset", "1");
    });
    // One tick of the status bar's clock, without waiting a second for it.
    WTTestHooks::AddCommand("clocktick", [this](const wxString&) {
        if (m_clockTimer)
            m_clockTimer->Notify();
    });
}

} // namespace ovk
