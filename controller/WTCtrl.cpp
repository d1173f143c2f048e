#include "controller/WTCtrl.h"
#include "controller/WTCtrlReport.h"
#include "controller/WTCtrlExport.h"

#include "controller/WTCtrlPluginHost.h"
#include "controller/WTCtrlProject.h"
#include "controller/WTCtrlRecording.h"
#include "controller/WTCtrlSampling.h"
#include "controller/WTCtrlSettings.h"
#include "controller/WTCtrlValueDialog.h"
#include "controller/WTCtrlWaitView.h"
#include "core/WTVersion.h"
#include "dialogdesc/dialog/wxRemoteKmxDialog.h"
#include "instrument/io/KMXLinkLimits.h"
#include "instrument/drivers/WTFetch.h"
#include "instrument/drivers/WTKMXBase.h"
#include "instrument/search/DeviceSearch.h"
#include "recording/dialogs/RecordProgrammingDialog.h"
#include "ui/panels/DevicePanel.h"
#include "ui/panels/WTClientArea.h"
#include "ui/panels/WTDeviceEvents.h"
#include "appbase/WTHtmlText.h"
#include "ui/WTLog.h"
#include "ui/WTLogWnd.h"
#include "ui/WTBubbleArea.h"
#include "ui/WTMsgBubble.h"
#include "appbase/modal/WTModal.h"
#include "ui/panels/WTPluginPanel.h"
#include "ui/WTStatBar.h"
#include "appbase/modal/WTTestHooks.h"

#include <wx/artprov.h>
#include <wx/busyinfo.h>
#include <wx/button.h>
#include <wx/dateevt.h>
#include <wx/intl.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <cstdlib>

namespace ovk {

namespace {

constexpr int kStatusMode = 2;
constexpr int kStatusClock = 3;

#define EVT_OVK(type, func) wx__DECLARE_EVT0(type, wxEVENT_HANDLER_CAST(OVKEventFunction, func))
#define EVT_WT(type, func) wx__DECLARE_EVT0(type, wxEVENT_HANDLER_CAST(WTEventFunction, func))

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(WTCtrl, wxFrame)
    EVT_CLOSE(WTCtrl::OnClose)
    EVT_END_SESSION(WTCtrl::OnEndSession)
    EVT_UPDATE_UI_RANGE(WTCtrl::kCmdNewProject, 1041, WTCtrl::OnUpdateUI)
    EVT_UPDATE_UI(WTCtrl::kDevicePanelId, WTCtrl::OnUpdateUI)
    EVT_MENU_RANGE(1001, 1005, WTCtrl::OnMenu)
    EVT_MENU(WTCtrl::kCmdStartAll, WTCtrl::OnStartAll)
    EVT_MENU(WTCtrl::kCmdCloseAll, WTCtrl::OnCloseAll)
    EVT_MENU(WTCtrl::kCmdPauseAll, WTCtrl::OnPauseAll)
    EVT_MENU_RANGE(1011, 1041, WTCtrl::OnMenu)
    EVT_TIMER(wxID_ANY, WTCtrl::OnTimer)
    EVT_BUTTON(WTCtrl::kCmdShowLog, WTCtrl::OnMenu)
    EVT_WT(WTEVT_SEARCH_LIST_TOGGLED, WTCtrl::OnSearchListToggled)
    EVT_OVK(OVKEVT_DEVICE_CHOSEN, WTCtrl::OnDeviceChosen)
    EVT_OVK(OVKEVT_PROGRESS, WTCtrl::OnActionProgress)
    EVT_OVK(OVKEVT_THREAD_END, WTCtrl::OnActionEnd)
    EVT_OVK(OVKEVT_MESSAGE, WTCtrl::OnActionMessage)
    EVT_OVK(OVKEVT_DEVICE_FOUND, WTCtrl::OnActionDeviceFound)
    EVT_WT(WTEVT_REMOTE_SETUP, WTCtrl::OnRemoteSetup)
    EVT_WT(WTEVT_RECONNECT, WTCtrl::OnReconnect)
    EVT_COMMAND(wxID_ANY, WTEVT_HTML_LINK_CLICKED, WTCtrl::OnLinkClicked)
    // The plug-in host's, the acquisition thread's and the watchdog's events go to the session;
    // WTCtrlRecording binds the trigger program's (start and stop writing).
wxEND_EVENT_TABLE()
// clang-format on

WTCtrl::WTCtrl()
{
    m_session = std::make_unique<WTCtrlSession>(this, this);
    Create(nullptr, wxID_ANY, "Wattora", wxPoint(0, 0), wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame");
    SetIcon(wxArtProvider::GetIcon(wxART_EXECUTABLE_FILE, wxART_FRAME_ICON));
    m_pluginHost = std::make_unique<WTCtrlPluginHost>(*this, *m_session);
    // The watchdog thread runs from here on.
    WTWatchdogLimits watchdogLimits;
    if (const char* text = std::getenv(WTWatchdogLimits::kTestVariable); text != nullptr && WTTestHooks::IsActive() &&
        !WTWatchdogLimits::FromText(text, watchdogLimits))
        WTLog::Warning(wxString::Format("%s ignored: \"%s\"", WTWatchdogLimits::kTestVariable, text));
    m_session->GetHost().StartWatchdog(watchdogLimits);
    m_logWindow = new WTLogWnd(this); // hidden until asked for
    SetUpStatusBar();
    m_waitView = std::make_unique<WTCtrlWaitView>(*this);
    m_commands.CreateMenuBar();
    // The plug-in scan fills the descriptions and the "Start plugin" menu.
    m_pluginHost->ScanPlugins();
    if (!m_commands.CreateToolBar()) {
        m_startupAborted = true;
        return;
    }
    if (!m_session->CreateSharedMemory()) {
        WTLog::Warning(_("The controller is in <a href=\"help:// restricted\">restricted mode</a>. You can "
                         "only view existing records."));
        // Say why when the reason is one the user can act on: the names are per machine.
        const wxSHM& shm = m_session->GetSharedMemoryBlock();
        if (shm.IsForeignOwner())
            WTLog::Warning(wxString::Format(
                _("Another user's program holds \"%s\" on this computer. Start Wattora with the "
                  "environment variable WATTORA_IPC_PREFIX set (for example to your user name) to "
                  "give this controller names of its own."),
                HtmlEscape(wxString::FromUTF8(shm.GetForeignName()))));
    }
    if (!m_session->OpenPluginServer()) {
        int first = 0;
        int last = 0;
        WTCtrlSession::GetPluginPortRange(first, last);
        const int span = last - first;
        const int next = last + 1 + span <= 65535 ? last + 1 : std::max(1024, first - span - 1);
        // Ports held by other programs are no matter of a firewall: say which, and how to move.
        const wxString text =
            WTCtrlSession::ArePluginPortsTaken()
                ? wxString::Format(_("Failed to initialize network: other programs hold every port for the "
                                     "plug-ins (%d to %d). Close them, or start Wattora with the environment "
                                     "variable WATTORA_PLUGIN_PORTS set to a free range (for example %d-%d)."),
                                   first, last, next, next + span)
                : wxString(_("Failed to initialize network. Please make sure that your firewall is not blocking "
                             "Wattora"));
        WTMessageBox(text, _("Error"), wxOK | wxICON_ERROR);
        m_startupAborted = true;
        return;
    }
    WTTestHooks::Report("port", wxString::Format("%d", m_session->GetPluginPort()));
    CreateClientArea();
    m_project = std::make_unique<WTCtrlProject>(*this);
    m_project->GetFlow().NewProject();
    LayOutClientArea();
    m_session->AddControllerValues();
    m_recordDialog = new RecordProgrammingDialog(&m_session->GetTriggers(), this, wxID_ANY, _("Program recording"));
    m_report = std::make_unique<WTCtrlReport>(*this);
    Bind(wxEVT_DATE_CHANGED, &WTCtrl::OnSetDeviceClock, this, m_recordDialog->GetId());
    // Binds the trigger program's events.
    m_recording = std::make_unique<WTCtrlRecording>(*this);
    m_sampling = std::make_unique<WTCtrlSampling>(*this);
    WTCtrlExport::RegisterTestCommands();
    m_settings = std::make_unique<WTCtrlSettings>(*this);
    // The value selection dialog "Select command".
    m_valueDialogs = std::make_unique<WTCtrlValueDialog>(*this);
    RegisterTestCommands();
}

WTCtrl::~WTCtrl()
{
    // Nothing may use the link, the driver or a connection once they are gone: the session
    // stops every thread that reads or writes them first; the device panel's search with it.
    m_session->StopFetch();
    if (m_devicePanel)
        m_devicePanel->StopSearch();
    m_session->Shutdown();
    if (m_clockTimer) {
        m_clockTimer->Stop();
        delete m_clockTimer;
        m_clockTimer = nullptr;
    }
    if (m_logWindow) {
        delete m_logWindow;
        m_logWindow = nullptr;
    }
    m_busy.reset();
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
    // A modal dialog (the remote setup, the sampling dialog) may be using the link in a loop
    // of its own: there a lost instrument is told and shown at once, and let go only from
    // the main loop.
    const wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    m_session->WatchIdleLink(loop != nullptr && loop->IsMain() && !loop->IsYielding());
    // The toolkit sizes a menu as it opens, before that opening asks for the items' states: a
    // refused item's reason (after its label) is put there ahead, or the first opening after
    // a change would cut it off. Only changed labels are written.
    if (!IsShownOnScreen() || GetMenuBar() == nullptr)
        return;
    DoMenuUpdates();
}

void WTCtrl::CreateClientArea()
{
    // The device panel looks for the last used instrument on its interface by itself.
    m_clientArea = new WTClientArea(this, m_session->IsRestricted());
    m_devicePanel = m_clientArea->GetDevicePanel();
    m_devicePanel->SetHeldPorts([] {
        // A connect still waiting for an answer holds its port as much as a finished one.
        std::vector<wxString> held;
        if (GetCurrentDriver() != nullptr && GetCurrentDriver()->IsOpen())
            held.push_back(GetCurrentDriver()->GetDeviceData().GetPort());
        return held;
    });
    for (const WTPluginDescription& description : m_session->GetHost().GetDescriptions())
        m_clientArea->GetPluginPanel()->AddPlugin(description);
}

void WTCtrl::LayOutClientArea()
{
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->SetMinSize(wxSize(GetToolBar() ? GetToolBar()->GetBestSize().GetWidth() : 0, -1));
    box->Add(m_clientArea, 1, wxEXPAND);
    SetSizer(box);
    box->SetSizeHints(this);
    SetSize(wxSize(std::max(GetSize().GetWidth(), 720), std::max(GetSize().GetHeight(), 480)));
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

void WTCtrl::UpdateTitle()
{
    if (m_project)
        m_project->GetFlow().UpdateTitle();
}

void WTCtrl::OpenRecording(const wxString& path)
{
    m_session->GetRecording().OpenRecording(path);
}

void WTCtrl::OpenProject(const wxString& path)
{
    if (m_project)
        m_project->GetFlow().OpenProject(path);
}

void WTCtrl::ShowModeText(const wxString& text)
{
    if (GetStatusBar())
        SetStatusText(text, kStatusMode);
    // A device found by a search must not replace the driver under a run.
    if (m_session->GetMode() != WTCtrlMode::kConfig && m_devicePanel)
        m_devicePanel->StopSearch();
}

void WTCtrl::ShowDeviceState(const DeviceData& device, bool connected)
{
    if (m_devicePanel)
        m_devicePanel->SetDevice(device, connected);
    if (WTTestHooks::IsActive())
        WTTestHooks::Report("device", DescribeState());
}

void WTCtrl::ShowDeviceProblem(const DeviceData& device, const wxString& problem)
{
    if (m_devicePanel)
        m_devicePanel->SetDeviceProblem(device, problem);
    if (WTTestHooks::IsActive())
        WTTestHooks::Report("device", DescribeState() + "problem=" + problem + "\n");
}

void WTCtrl::ReportToUser(int level, const wxString& text)
{
    WTLog::Post(level, text);
}

void WTCtrl::ReportRepeated(int level, const wxString& text, int times)
{
    WTLog::Post(level, text, times);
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

void WTCtrl::ShowIdle(bool connected)
{
    ExpandPluginPanel();
    if (m_devicePanel) {
        m_devicePanel->EnableLinks(true);
        if (!connected)
            m_devicePanel->EnableSearch(true);
    }
}

void WTCtrl::ShowDisconnected()
{
    if (m_devicePanel) {
        m_devicePanel->EnableLinks(true);
        m_devicePanel->EnableSearch(true);
    }
    UpdateTitle();
}

bool WTCtrl::UsePcClock() const
{
    return m_recordDialog && m_recordDialog->UsePcClock();
}

void WTCtrl::Disconnect()
{
    m_session->Disconnect();
}

void WTCtrl::StartConfigAction(int action, const wxString& title)
{
    m_actionTitle = title;
    if (m_session->StartConfigAction(action))
        ShowActionProgress();
}

void WTCtrl::ShowActionProgress()
{
    if (m_actionProgress)
        return;
    m_actionProgress = new wxProgressDialog(m_actionTitle, wxString(' ', 100), 100, this,
                                            wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_SMOOTH);
}

void WTCtrl::ShowLogWindow()
{
    m_logWindow->Show();
    m_logWindow->Raise();
}

void WTCtrl::OnClose(wxCloseEvent& event)
{
    CloseWindow(event, false);
}

void WTCtrl::OnEndSession(wxCloseEvent& event)
{
    CloseWindow(event, true);
}

void WTCtrl::CloseWindow(wxCloseEvent& event, bool sessionEnds)
{
    // The project is offered for saving and the plug-ins close first (newest first); the last
    // one's going destroys the frame. A close that cannot wait goes at once.
    if (!event.CanVeto() || !m_project) {
        Destroy();
        return;
    }
    // A value dialog still open must not outlive its plug-ins and its parent.
    if (m_valueDialogs)
        m_valueDialogs->CloseDialog();
    if (m_project->GetFlow().OnClose(true, sessionEnds))
        event.Veto();
}

void WTCtrl::OnUpdateUI(wxUpdateUIEvent& event)
{
    m_commands.OnUpdateUI(event);
    // The device panel's links follow the idle mode.
    if (event.GetId() == kDevicePanelId && m_devicePanel) {
        const bool idle = m_session->GetMode() == WTCtrlMode::kConfig;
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
    m_session->GetRun().OnStartAll();
}

void WTCtrl::OnCloseAll(wxCommandEvent&)
{
    m_session->GetRun().CloseAllPlugins();
}

void WTCtrl::OnSearchListToggled(WTEvent&)
{
    Layout();
}

void WTCtrl::OnDeviceChosen(OVKEvent& event)
{
    m_session->ChooseFoundDevice(event.GetDeviceData());
}

void WTCtrl::OnActionProgress(OVKEvent& event)
{
    if (!m_actionProgress)
        return;
    int value = event.GetCode();
    wxString text = event.GetMessage();
    // The configuration core's search counts steps and keeps the text; it stays short of the
    // end until it has ended.
    if (value >= DeviceSearch::kProgressSteps)
        value = std::min(99, m_actionProgress->GetValue() + value - DeviceSearch::kProgressSteps);
    if (text == DeviceSearch::kKeepText)
        text.clear();
    if (!m_actionProgress->Update(std::clamp(value, 0, 100), text))
        m_session->AbortConfigAction();
}

void WTCtrl::OnActionEnd(OVKEvent& event)
{
    // One interface of the configuration core's search done: the search goes on.
    if (event.GetTag() > 0)
        return;
    if (m_actionProgress) {
        m_actionProgress->Update(100, event.GetMessage());
        delete m_actionProgress;
        m_actionProgress = nullptr;
    }
    // The window goes before the next step starts: that step may ask for a file first.
    if (m_session->EndConfigAction(event))
        ShowActionProgress();
}

void WTCtrl::OnActionMessage(OVKEvent& event)
{
    const int code = event.GetCode();
    // The configuration actions' texts carry names and values from settings files and the
    // instrument's error list, and no markup of their own: no tag of theirs may reach the
    // bubble's HTML. Quotes stay as they are, since the log window shows the same text plain.
    wxString text = event.GetMessage();
    text.Replace("&", "&amp;");
    text.Replace("<", "&lt;");
    text.Replace(">", "&gt;");
    WTLog::Post(code >= 1 ? WTLog::kMessage : (code < 0 ? WTLog::kError : WTLog::kWarning), text);
    // What the action is doing now ("Searching for KMX devices...", "Connecting...") is the
    // progress window's text; the action controller posts it without a thread's id, a
    // thread's own notes (the search's "GPIB is not available") carry theirs.
    if (code == 2 && event.GetThreadId() == 0 && m_actionProgress)
        m_actionProgress->Update(m_actionProgress->GetValue(), event.GetMessage());
}

void WTCtrl::OnActionDeviceFound(OVKEvent& event)
{
    m_session->ConfigDeviceFound(event);
}

void WTCtrl::OnRemoteSetup(WTEvent&)
{
    WTKMXBase* driver = GetCurrentDriver();
    if (!IsDeviceConnected() || !m_session->IsIdle())
        return;
    // The dialog talks over the controller's own link, in text answers.
    WTInstrumentLoan loan(m_session->GetConnection(), WTInstrumentHolder::RemoteSetup);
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
    m_session->GetConnection().UpdateMeasuringMode();
    m_session->CatalogueFromInstrument();
}

void WTCtrl::OnReconnect(WTEvent&)
{
    // A connect that waits for the instrument's answer is connected by itself once it comes.
    // Closed now, it would leave its port to a probe that the instrument, still busy with the
    // answer, cannot answer either: nothing would be found, and nothing connected.
    const WTInstrumentConnection& connection = m_session->GetConnection();
    if (!m_session->IsInstrumentConnected() && GetCurrentDriver() != nullptr && connection.IsConnectWaiting()) {
        const wxString missing = connection.GetMissingAnswer();
        WTLog::Message(missing == "*IDN?"
                           ? wxString(_("Still waiting for the instrument's late answers; it is connected as soon "
                                        "as they have come."))
                           : HtmlEscape(wxString::Format(_("Still waiting for the instrument's answer to \"%s\"; "
                                                           "it is connected as soon as the answer comes."),
                                                         missing)));
        return;
    }
    // A lost instrument is disconnected already; stopping the plug-ins again would only ask
    // them for another acknowledgement.
    if (m_session->IsInstrumentConnected())
        Disconnect();
    else if (GetCurrentDriver() != nullptr)
        m_session->GetConnection().CloseDevice(); // a connect still waiting for an answer holds the port
    const DeviceData last = WTClientArea::ReadDeviceParams();
    if (last.GetPort().empty() || !m_devicePanel || m_devicePanel->SearchOnInterface(last) != 0)
        WTLog::Warning(_("Error connecting to last used device. Please check the connection or use 'search for "
                         "devices'"));
}

void WTCtrl::OnLinkClicked(wxCommandEvent& event)
{
    m_pluginHost->OnLinkClicked(event.GetString());
}

void WTCtrl::OnSetDeviceClock(wxDateEvent& event)
{
    m_session->SetDeviceClock(event.GetDate());
}

wxString WTCtrl::DescribeState() const
{
    wxString state;
    state << m_session->DescribeState();
    state << "title=" << GetTitle() << "\n";
    state << "port=" << m_session->GetPluginPort() << "\n";
    state << "connected=" << (IsDeviceConnected() ? 1 : 0) << "\n";
    if (WTKMXBase* driver = GetCurrentDriver())
        state << "device=" << driver->GetDeviceData().GetIdnString() << "\n";
    state << "measuringmode=" << m_session->GetKMXMeasuringMode().GetNumber() << "\n";
    for (const WTRequest& request : m_session->GetRequestList().GetBlockRequests())
        state << "request=" << request.GetValue() << " " << request.GetRequestString() << " "
              << request.GetModes().GetMaskInt() << " " << request.GetDatatype() << "\n";
    if (m_pluginHost)
        state << m_pluginHost->DescribeState();
    if (m_project)
        state << m_project->GetFlow().DescribeState();
    state << m_session->GetRecording().DescribeState();
    if (m_clientArea)
        state << m_clientArea->DescribeState();
    if (GetStatusBar()) {
        state << "status=" << GetStatusBar()->GetStatusText(kStatusMode) << "\n";
        state << "clock=" << GetStatusBar()->GetStatusText(kStatusClock) << "\n";
    }
    // Why each refused command says it is refused (its help text), by id.
    for (int id = WTCommandRules::kNewProject; id <= WTCommandRules::kDevicePanel; ++id)
        if (!m_commands.GetHelpShown(id).empty())
            state << "help" << id << "=" << m_commands.GetHelpShown(id) << "\n";
    // What each tool's tip says a click does now.
    for (int id = WTCommandRules::kNewProject; id <= WTCommandRules::kDevicePanel; ++id)
        if (!m_commands.GetToolTip(id).empty())
            state << "tip" << id << "=" << m_commands.GetToolTip(id) << "\n";
    if (WTBubbleArea* area = const_cast<WTCtrl*>(this)->GetBubbleArea()) {
        for (const WTMsgBubble* bubble : area->GetBubbles()) {
            wxString text = bubble->GetText();
            text.Replace("\n", "\\n");
            state << "bubble=" << text << "\n";
        }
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
    WTTestHooks::AddCommand("state", [this](const wxString&) {
        // The menus and tools take the current state (and their help texts) first.
        UpdateWindowUI(wxUPDATE_UI_RECURSE);
        WTTestHooks::Report("state", DescribeState());
    });
    WTTestHooks::AddCommand("setclock", [this](const wxString&) {
        if (m_recordDialog)
            m_recordDialog->RequestClockSet();
        WTTestHooks::Report("clockset", "1");
    });
    // "silentlimit <ms>": how long a plug-in may take no cycle before it is detached (0: the
    // named limit), so that a test of a hung plug-in does not wait ten seconds for it.
    WTTestHooks::AddCommand("silentlimit", [this](const wxString& rest) {
        long ms = 0;
        rest.ToLong(&ms);
        m_session->GetSharedMemoryBlock().SetSilentLimit(static_cast<int>(ms));
    });
    // "firstcyclelimit <ms>": how long a run's cycles are kept back for a plug-in that has not
    // taken its first one (negative: the named limit), so that a test of a plug-in slow to
    // take its messages does not depend on its pace.
    WTTestHooks::AddCommand("firstcyclelimit", [this](const wxString& rest) {
        long ms = -1;
        rest.ToLong(&ms);
        m_session->GetSharedMemoryBlock().SetFirstCycleLimit(static_cast<int>(ms));
    });
    // "unreadablelimit <ms>": how long a run may read only rows that are no blocks before it
    // ends (0: the named limit).
    WTTestHooks::AddCommand("unreadablelimit", [](const wxString& rest) {
        long ms = 0;
        rest.ToLong(&ms);
        WTFetch::SetUnreadableLimit(static_cast<int>(ms));
    });
    // One tick of the status bar's clock, without waiting a second for it.
    WTTestHooks::AddCommand("clocktick", [this](const wxString&) {
        if (m_clockTimer)
            m_clockTimer->Notify();
    });
}

} // namespace ovk
