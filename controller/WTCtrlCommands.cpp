/*
 * Builds the main window's menu bar and tool bar, keeps the texts and enabled state of their
 * commands in step with the session, and carries the commands out. A snapshot of the session's
 * state goes to the WTCommandRules functions both when the toolkit asks how a command should look
 * and again when it is run, so display and execution follow the same rules. Maps keyed by command
 * id remember what was last shown and the original labels and tips. The bars have to exist before
 * the first update of a command: its texts are noted as shown even if there was no bar to write
 * them to.
 */
#include "controller/WTCtrlCommands.h"

#include "controller/WTCtrl.h"
#include "controller/WTCtrlExport.h"
#include "controller/WTCtrlPluginHost.h"
#include "controller/WTCtrlProject.h"
#include "controller/WTCtrlRecording.h"
#include "controller/WTCtrlSampling.h"
#include "controller/WTCtrlScriptEditor.h"
#include "controller/WTCtrlSettings.h"
#include "ui/panels/WTDeviceEvents.h"
#include "ui/panels/DevicePanel.h"
#include "controller/WTToolBarImages.h"
#include "controller/core/WTCtrlMode.h"
#include "ui/WTLogWnd.h"
#include "appbase/modal/WTModal.h"
#include "ui/WTOptionsDialog.h"

#include <wx/busyinfo.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/toolbar.h>

namespace ovk {

using R = WTCommandRules;

// Builds the menus bottom up and hands them to the frame. Menus and the bar are created with new
// and never deleted here, because each wxMenu passes to the bar it is appended to, or to its
// parent menu for the interval submenu, and the bar passes to the frame.
void WTCtrlCommands::CreateMenuBar()
{
    auto* file = new wxMenu;
    file->Append(R::kNewProject, _("New project"));
    file->Append(R::kOpenProject, _("Open project"));
    file->Append(R::kOpenRecording, _("Open recording"));
    file->AppendSeparator();
    file->Append(R::kSaveProject, _("Save project"));
    file->Append(R::kSaveProjectAs, _("Save project as"));
    file->AppendSeparator();
    file->Append(R::kExportRecording, _("Export recording"));
    file->AppendSeparator();
    file->Append(R::kShowLog, _("Show log messages"));
    file->AppendSeparator();
    file->Append(R::kQuit, _("Quit"));

    auto* device = new wxMenu;
    device->Append(R::kReconnect, _("Reconnect to last device"));
    device->Append(R::kSearch, _("Search for devices"));
    device->Append(R::kDisconnect, _("Disconnect"));
    device->AppendSeparator();
    device->Append(R::kConfigure, _("Configure"));
    device->Append(R::kScriptEditor, _("Edit user-defined script in the KMX"));
    device->Append(R::kLoadConfig, _("Load device configuration from file"));
    device->Append(R::kSaveConfig, _("Save device configuration to file"));
    device->AppendSeparator();
    device->Append(R::kProblemReport, _("Create a problem report"));
    device->Append(R::kDeviceInfo, _("Show information about KMX"));
    device->Append(R::kResetDevice, _("Reset the KMX"));
    auto* interval = new wxMenu;
    interval->Append(R::kIntervalStart, _("Start"));
    interval->Append(R::kIntervalStop, _("Stop"));
    interval->Append(R::kIntervalReset, _("Reset"));
    device->Append(R::kIntervalMenu, _("Interval measurements"), interval);

    auto* recording = new wxMenu;
    recording->Append(R::kStartRecording, _("Start recording"));
    recording->Append(R::kStepRecording, _("Start step recording"));
    recording->Append(R::kEventRecording, _("Start recording on event"));

    auto* plugins = new wxMenu;
    plugins->Append(R::kStartAll, _("Start all"));
    plugins->Append(R::kPauseAll, _("Pause all"));
    plugins->Append(R::kCloseAll, _("Close all"));

    auto* options = new wxMenu;
    options->Append(R::kPreferences, _("Preferences"));

    auto* bar = new wxMenuBar;
    bar->Append(file, _("File"));
    bar->Append(device, _("Device"));
    bar->Append(recording, _("Recording"));
    bar->Append(plugins, _("Plugins"));
    // The plug-in scan finds this menu by its title and fills it.
    bar->Append(new wxMenu, _("Start plugin"));
    bar->Append(options, _("Options"));
    m_frame.SetMenuBar(bar);
    // White, with its own black text, as the tool bar. Under a dark theme the toolkit draws
    // the tool bar dark whatever it is given; a white menu bar then stood out above it, so
    // the menu bar keeps the theme's colours too.
    if (wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE).GetLuminance() >= 0.5) {
        // Reached only under a light theme: luminance runs from 0 for black to 1 for white, so a
        // face colour of (240, 240, 240) gives about 0.94 and passes the 0.5 limit.
        bar->SetBackgroundColour(*wxWHITE);
        bar->SetForegroundColour(*wxBLACK);
    }
}

// Returns false when the toolkit creates no bar; the tips map then stays empty. The bar made here
// becomes the frame's own tool bar, which is how the later GetToolBar calls find it.
bool WTCtrlCommands::CreateToolBar()
{
    wxToolBar* bar = m_frame.wxFrame::CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL | wxTB_TEXT | wxBORDER_NONE,
                                                    wxID_ANY, "toolbar");
    if (bar == nullptr)
        return false;
    bar->SetBackgroundColour(*wxWHITE);
    bar->SetForegroundColour(*wxBLACK);
    bar->SetToolBitmapSize(wxSize(32, 32));
    // One entry of the bar. A null picture marks a separator, whose id of 0 is never given to a
    // tool or used as a key in the tips map.
    struct Tool
    {
        int id;
        const char* picture;
        wxString label;
        wxString tip;
    };
    // The order here is the order on the bar. The ids are those of the menu items, so one update
    // serves both places; kSampling has no menu item in CreateMenuBar, so its reason shows on the
    // tool alone.
    const Tool tools[] = {
        {R::kQuit, "quit", _("Quit"), _("Exits the application")},
        {0, nullptr, {}, {}},
        {R::kNewProject, "new", _("New"), _("Creates a new project")},
        {R::kOpenProject, "open", _("Open"), _("Opens an existing project")},
        {R::kSaveProject, "save", _("Save"), _("Saves the current project")},
        {0, nullptr, {}, {}},
        {R::kStartRecording, "record", _("Record"), _("Start the recording")},
        {R::kStepRecording, "steprecord", _("Step Record"), _("Record single steps")},
        {R::kEventRecording, "eventrecord", _("Event Record"), _("Start recording based on events")},
        {R::kSampling, "sampling", _("Sampling values"), _("Start recording sampling values")},
        {0, nullptr, {}, {}},
        {R::kStartAll, "start", _("Start"), _("Resume measurement")},
        {R::kPauseAll, "stop", _("Stop"), _("Pause measurement")},
    };
    for (const Tool& tool : tools) {
        if (tool.picture == nullptr)
            bar->AddSeparator();
        else {
            bar->AddTool(tool.id, tool.label, ToolBarBitmap(tool.picture), ToolBarDisabledBitmap(tool.picture),
                         wxITEM_NORMAL, tool.tip);
            // Kept because ShowWhyRefused overwrites the tool's short help and needs the plain tip
            // to build the next text or to restore it.
            m_tips[tool.id] = tool.tip;
        }
    }
    // Tools added to a wxToolBar are laid out only by Realize, so it has to follow the last
    // AddTool.
    bar->Realize();
    return true;
}

// Collects everything the rules may look at into one value that can be compared. A rule that
// depends on something new needs it as a field here and in the comparison, or OnUpdateUI keeps
// showing the old answer.
WTCommandState WTCtrlCommands::GetState() const
{
    WTCommandState state;
    state.connected = IsDeviceConnected();
    const WTCtrlSession& session = m_frame.GetSession();
    state.restricted = session.IsRestricted();
    state.mode = session.GetMode();
    state.flags = session.GetFlags();
    state.recordHeld = session.GetRecordFile() != nullptr;
    return state;
}

void WTCtrlCommands::OnUpdateUI(wxUpdateUIEvent& event)
{
    // The toolkit asks for every command on every idle pass, which while measuring comes at
    // the cycle rate: the rules and their translated texts are worked out again only when the
    // state they look at has changed since this command was last shown.
    const int id = event.GetId();
    const WTCommandState state = GetState();
    auto shown = m_shownFor.find(id);
    if (shown == m_shownFor.end() || !(shown->second.state == state)) {
        // Also reached on the first request for an id, when the map has no entry yet.
        ShowWhyRefused(id, R::WhyRefused(id, state), R::WhatItDoes(id, state));
        // insert_or_assign replaces an old entry or adds a new one, and its iterator keeps shown
        // valid for the Enable call below, even where find had returned end().
        shown = m_shownFor.insert_or_assign(id, Shown{state, R::IsEnabled(id, state)}).first;
    }
    // Needed on a cache hit too: the toolkit takes the answer from this event, and each request
    // brings a new one.
    event.Enable(shown->second.enabled);
}

// Writes the reason and tip for one command to its menu item and its tool, where they exist. An
// empty reason puts the original label and plain tip back.
void WTCtrlCommands::ShowWhyRefused(int id, const wxString& reason, const wxString& tip)
{
    // A missing entry counts as a change, so the first call for an id writes even when both texts
    // are empty.
    auto shown = m_reasons.find(id);
    auto tipShown = m_tipsShown.find(id);
    if (shown != m_reasons.end() && shown->second == reason && tipShown != m_tipsShown.end() &&
        tipShown->second == tip)
        return; // the toolkit asks every idle time: only a change is written
    m_reasons[id] = reason;
    m_tipsShown[id] = tip;
    // The menu item's help goes to the status bar, the tool's to its tip and the status bar.
    // The toolkit never highlights a disabled menu item, so its help would never show there:
    // the reason follows the item's own label as well.
    if (wxMenuBar* bar = m_frame.GetMenuBar()) {
        if (wxMenuItem* item = bar->FindItem(id)) {
            // The label is read from the item only once, before a reason has been added to it.
            // Reading it again later would pile reasons up, as in "Save (a) (b)".
            auto label = m_labels.find(id);
            if (label == m_labels.end())
                label = m_labels.emplace(id, item->GetItemLabel()).first;
            const wxString text = label->second.BeforeFirst('\t');
            // wxWidgets takes what follows the tab as the shortcut, so the reason has to go in
            // front of it. "Save\tCtrl+S" with the reason "busy" splits into "Save" and "\tCtrl+S"
            // and becomes "Save (busy)\tCtrl+S". Without a tab, accel is empty and the reason ends
            // the label.
            const wxString accel = label->second.Contains("\t") ? "\t" + label->second.AfterFirst('\t') : wxString();
            item->SetItemLabel(reason.empty() ? label->second : text + " (" + reason + ")" + accel);
            item->SetHelp(reason);
        }
    }
    if (wxToolBar* tools = m_frame.GetToolBar()) {
        if (tools->FindById(id) != nullptr) {
            // What a click does now; the tool's own tip where the state does not change it.
            auto own = m_tips.find(id);
            // The state's tip wins, then the one stored by CreateToolBar, then an empty text.
            const wxString plain = !tip.empty() ? tip : own != m_tips.end() ? own->second : wxString();
            tools->SetToolShortHelp(id, reason.empty() ? plain : plain + " (" + reason + ")");
            tools->SetToolLongHelp(id, reason);
        }
    }
}

// Reads the text back from the tool itself, not from the maps; empty without a tool bar or for a
// command that has no tool.
wxString WTCtrlCommands::GetToolTip(int id) const
{
    const wxToolBar* tools = m_frame.GetToolBar();
    return tools && tools->FindById(id) ? tools->GetToolShortHelp(id) : wxString();
}

// Answers from the stored reasons, so an empty text means either that the command is not refused
// or that it has not been updated yet.
wxString WTCtrlCommands::GetHelpShown(int id) const
{
    auto shown = m_reasons.find(id);
    return shown != m_reasons.end() ? shown->second : wxString();
}

void WTCtrlCommands::PauseAll()
{
    m_frame.ExpandPluginPanel();
    m_frame.GetSession().PauseAll();
}

// The text must be null-terminated. The terminator is not sent: "STOP\n" goes out as five bytes,
// ending with the newline.
void WTCtrlCommands::WriteToDevice(const char* text)
{
    // The interval commands ignore the result of their writes.
    m_frame.GetSession().WriteInstrument(text, strlen(text));
}

// Asks first, with No as the default button, so that pressing Enter at once leaves the instrument
// untouched.
void WTCtrlCommands::ResetDevice()
{
    if (WTMessageBox(_("All settings, formulas and user-defined menus will be deleted.\nDo you really want to "
                       "continue resetting the KMX?"),
                     _("Really reset KMX?"), wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION, &m_frame) != wxYES)
        return;
    // Looked up after the question, because events are still handled while the message box is open
    // and the connection may have ended by then.
    if (GetCurrentDriver() == nullptr)
        return;
    // The notice stays up until this object goes out of scope, that is, for the whole of the reset
    // call.
    wxBusyInfo busy(_("Resetting KMX..."), &m_frame);
    m_frame.GetSession().GetConnection().ResetDevice();
}

// The result tells whether the id belongs to this class, not whether the command succeeded: a
// known command that is refused, or whose dialog is cancelled, still gives true.
bool WTCtrlCommands::Execute(int id)
{
    // A command that is not enabled (a stale tool-bar click, a posted test command) does nothing.
    if (!R::IsEnabled(id, GetState()))
        return R::IsKnown(id);
    switch (id) {
    case R::kQuit:
        // Close without the force argument lets the frame's close handler veto it, so the window
        // may still be there afterwards.
        m_frame.Close();
        return true;
    case R::kNewProject:
        m_frame.GetProject().GetFlow().NewProject();
        return true;
    case R::kSaveProject:
        m_frame.GetProject().GetFlow().Save();
        return true;
    case R::kSaveProjectAs:
        m_frame.GetProject().GetFlow().SaveAs();
        return true;
    case R::kOpenProject:
        m_frame.GetProject().GetFlow().OpenProject(wxString());
        return true;
    case R::kPauseAll:
        PauseAll();
        return true;
    case R::kShowLog:
        m_frame.ShowLogWindow();
        return true;
    case R::kReconnect: {
        WTEvent reconnect(WTEVT_RECONNECT, -1);
        // The handlers run before ProcessWindowEvent returns, so the event can live on the stack.
        m_frame.ProcessWindowEvent(reconnect);
        return true;
    }
    case R::kDisconnect:
        m_frame.Disconnect();
        // Sends the update requests now instead of at the next idle time, so menus and tools
        // reflect the lost connection at once.
        m_frame.UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return true;
    case R::kSearch:
        if (DevicePanel* panel = m_frame.GetDevicePanel())
            panel->StartSearch();
        return true;
    case R::kConfigure: {
        WTEvent setup(WTEVT_REMOTE_SETUP, -1);
        m_frame.ProcessWindowEvent(setup);
        return true;
    }
    case R::kScriptEditor:
        WTCtrlScriptEditor::Run(m_frame);
        return true;
    case R::kPreferences: {
        WTOptionsDialog dialog(&m_frame, wxID_ANY, wxString());
        WTShowModal(dialog);
        return true;
    }
    case R::kResetDevice:
        ResetDevice();
        return true;
    case R::kSaveConfig:
        m_frame.GetSettings().SaveToFile();
        return true;
    case R::kLoadConfig:
        m_frame.GetSettings().LoadFromFile();
        return true;
    case R::kDeviceInfo:
        m_frame.GetSettings().ShowDeviceInfo();
        return true;
    // recording control
    case R::kStartRecording:
        // The recording commands go through the session's GetRecording, not the frame's method of
        // the same name, which returns the WTCtrlRecording helper.
        m_frame.GetSession().GetRecording().StartContinuous();
        return true;
    case R::kStepRecording:
        m_frame.GetSession().GetRecording().StartOrStep();
        return true;
    case R::kEventRecording:
        m_frame.GetSession().GetRecording().StartOnEvent();
        return true;
    case R::kOpenRecording:
        m_frame.GetSession().GetRecording().OpenRecordingCommand();
        return true;
    case R::kProblemReport:
        m_frame.StartConfigAction(5, _("Generating error report"));
        return true;
    case R::kSampling:
        m_frame.GetSampling().SamplingRun();
        return true;
    case R::kExportRecording:
        WTCtrlExport(m_frame).ShowExportDialog();
        return true;
    case R::kIntervalStart:
        WriteToDevice("START\n");
        return true;
    case R::kIntervalStop:
        WriteToDevice("STOP\n");
        return true;
    case R::kIntervalReset:
        WriteToDevice("RESET\n");
        WriteToDevice("RESET\n");
        return true;
    default:
        // Both ends of the range belong to the plug-ins. The id is passed on unchanged for the
        // host to find the plug-in by; ids outside the range give false.
        if (id >= R::kFirstPlugin && id <= R::kLastPlugin) {
            m_frame.GetPluginHost().OnMenuStart(id);
            return true;
        }
        return false;
    }
}

} // namespace ovk
