#include "controller/WTCtrlPluginHost.h"

#include "controller/WTCtrl.h"
#include "controller/WTCtrlRecording.h"
#include "controller/WTCtrlValueDialog.h"
#include "ui/DevicePanel.h"
#include "controller/core/WTHostEvents.h"
#include "controller/core/WTPluginConnection.h"
#include "controller/core/WTPluginScan.h"
#include "core/WTAppContext.h"
#include "core/WTMessage.h"
#include "core/WTRecordFile.h"
#include "core/WTRecordHeaderBase.h"
#include "instrument/WTKMXBase.h"
#include "ui/WTLog.h"
#include "ui/WTModal.h"
#include "ui/WTTestHooks.h"

#include <wx/choicdlg.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/utils.h>

namespace ovk {

WTCtrlPluginHost::WTCtrlPluginHost(WTCtrl& frame) : m_frame(frame), m_host(*this)
{
    m_values = std::make_unique<WTValueRequests>(*this, m_frame.GetRequestList());
    m_frame.Bind(WTEVT_PLUGIN_ACCEPTED, &WTPluginHost::OnPluginAccepted, &m_host);
    m_frame.Bind(WTEVT_PLUGIN_REFUSED, &WTPluginHost::OnPluginRefused, &m_host);
    m_frame.Bind(WTEVT_PLUGIN_GONE, &WTPluginHost::OnPluginGone, &m_host);
    m_frame.Bind(WTEVT_PLUGIN_MESSAGE, &WTPluginHost::OnPluginMessage, &m_host);
    m_frame.Bind(WTEVT_WATCHDOG_PING, &WTPluginHost::OnWatchdogPing, &m_host);
    m_frame.Bind(WTEVT_WATCHDOG_REPORT, &WTPluginHost::OnPluginsBlocked, &m_host);
    if (WTTestHooks::IsActive())
        WTTestHooks::AddCommand("link", [this](const wxString& link) { OnLinkClicked(link.Strip(wxString::both)); });
}

WTCtrlPluginHost::~WTCtrlPluginHost()
{
    m_frame.Unbind(WTEVT_PLUGIN_ACCEPTED, &WTPluginHost::OnPluginAccepted, &m_host);
    m_frame.Unbind(WTEVT_PLUGIN_REFUSED, &WTPluginHost::OnPluginRefused, &m_host);
    m_frame.Unbind(WTEVT_PLUGIN_GONE, &WTPluginHost::OnPluginGone, &m_host);
    m_frame.Unbind(WTEVT_PLUGIN_MESSAGE, &WTPluginHost::OnPluginMessage, &m_host);
    m_frame.Unbind(WTEVT_WATCHDOG_PING, &WTPluginHost::OnWatchdogPing, &m_host);
    m_frame.Unbind(WTEVT_WATCHDOG_REPORT, &WTPluginHost::OnPluginsBlocked, &m_host);
    m_frame.m_exclusivePlugin = nullptr;
}

void WTCtrlPluginHost::StartWatchdog()
{
    m_host.StartWatchdog();
}

bool WTCtrlPluginHost::OpenServer(int first, int last)
{
    return m_host.OpenServer(first, last);
}

void WTCtrlPluginHost::ScanPlugins()
{
    wxString dir = wxConfigBase::Get()->Read("/paths/plugins", wxString());
    if (dir.empty())
        dir = "plugins";
    WTPluginScan::Result result = WTPluginScan::Scan(dir, WTAppContext::Get().GetLanguageCode());
    wxMenuBar* bar = m_frame.GetMenuBar();
    wxMenu* menu = nullptr;
    if (bar) {
        const int index = bar->FindMenu(_("Start plugin"));
        if (index != wxNOT_FOUND)
            menu = bar->GetMenu(static_cast<size_t>(index));
    }
    if (menu)
        while (menu->GetMenuItemCount() > 0)
            menu->Destroy(menu->FindItemByPosition(0));
    if (result.packages == 0) {
        WTMessageBox(wxString::Format(_("No plugins found in directory '%s'!"), dir), _("Message"),
                     wxOK | wxCENTRE);
    }
    int id = kFirstMenuId;
    for (const WTPluginDescription& description : result.descriptions) {
        // The ids after the eighth entry belong to other commands; the launcher lists them all.
        if (menu && id <= kLastMenuId)
            menu->Append(id, description.name);
        ++id;
    }
    m_host.SetDescriptions(std::move(result.descriptions));
    if (WTTestHooks::IsActive())
        WTTestHooks::Report("plugins", wxString::Format("%zu", m_host.GetDescriptions().size()));
}

void WTCtrlPluginHost::OnLinkClicked(const wxString& link)
{
    wxBusyCursor busy;
    if (link.Matches("kmx://plugins/start*"))
        m_host.StartFromLink(link);
    else if (link == "kmx://config/load")
        m_frame.StartConfigAction(4, _("Loading configuration from file"));
    else if (link == "kmx://config/save")
        m_frame.StartConfigAction(3, _("Saving configuration to file"));
    else if (link == "kmx://report")
        m_frame.StartConfigAction(5, _("Generating problem report"));
}

void WTCtrlPluginHost::OnMenuStart(int id)
{
    const auto& descriptions = m_host.GetDescriptions();
    const size_t index = static_cast<size_t>(id - kFirstMenuId);
    if (id < kFirstMenuId || index >= descriptions.size())
        return;
    OnLinkClicked("kmx://plugins/start?" + descriptions[index].programPath);
}

bool WTCtrlPluginHost::CloseForQuit()
{
    if (!m_host.HasPlugins())
        return true;
    GetRun().CloseAllPlugins();
    return false;
}

wxString WTCtrlPluginHost::DescribeState() const
{
    wxString state = "plugins=";
    for (const WTPluginConnection* plugin : m_host.GetConnections())
        state << plugin->number << ":" << plugin->name << ";";
    state << "\nnextplugin=" << m_host.GetNextNumber() << "\n";
    state << "exclusive=" << m_host.GetExclusiveOwnerNumber() << "\n";
    for (const WTPluginDescription& description : m_host.GetDescriptions())
        state << "description=" << description.name << "\t" << description.programPath << "\n";
    return state;
}

// --- WTPluginHostOwner -------------------------------------------------------------------

wxEvtHandler* WTCtrlPluginHost::GetPluginEventTarget()
{
    return &m_frame;
}

int WTCtrlPluginHost::GetMode() const
{
    return m_frame.m_mode.GetMode();
}

void WTCtrlPluginHost::SetMode(int mode)
{
    m_frame.m_mode.SetMode(mode);
}

int WTCtrlPluginHost::GetPreviousMode() const
{
    return m_frame.m_mode.GetPreviousMode();
}

int32_t WTCtrlPluginHost::GetFlags() const
{
    return m_frame.m_mode.GetFlags();
}

void WTCtrlPluginHost::SetFlags(int32_t bits)
{
    m_frame.m_mode.SetFlags(bits);
}

void WTCtrlPluginHost::ClearFlags(int32_t bits)
{
    m_frame.m_mode.ClearFlags(bits);
}

time_t WTCtrlPluginHost::GetFlagTime(int32_t bit) const
{
    return m_frame.m_mode.GetFlagTime(bit).setAt;
}

bool WTCtrlPluginHost::IsRestricted() const
{
    return m_frame.m_mode.IsRestricted();
}

int WTCtrlPluginHost::CheckPermission(int kind, WTPluginConnection& plugin)
{
    return m_frame.m_mode.CheckPermission(kind, &plugin);
}

bool WTCtrlPluginHost::IsInstrumentConnected() const
{
    return m_frame.IsInstrumentConnected();
}

int WTCtrlPluginHost::GetMeasuringMode() const
{
    return IsInstrumentConnected() ? m_frame.m_measuringMode.GetNumber() : -1;
}

void WTCtrlPluginHost::WriteInstrument(const void* bytes, size_t n)
{
    if (WTKMXBase* driver = GetCurrentDriver())
        driver->Write(wxString(static_cast<const char*>(bytes), wxConvISO8859_1, n), static_cast<int>(n));
}

std::vector<int> WTCtrlPluginHost::AddValues(const std::vector<WTRequest>& requests,
                                             WTPluginConnection* plugin, bool flag)
{
    return m_values->AddValues(requests, plugin, flag);
}

int WTCtrlPluginHost::RemoveValue(const WTRequest& request, WTPluginConnection* plugin)
{
    return m_values->RemoveValue(request, plugin);
}

void WTCtrlPluginHost::DropPluginRequests(WTPluginConnection& plugin)
{
    m_frame.GetRequestList().RemovePlugin(&plugin);
}

bool WTCtrlPluginHost::HasRequestBlocks() const
{
    return !m_frame.GetRequestList().IsEmpty();
}

std::vector<WTPluginConnection*> WTCtrlPluginHost::GetRequesters() const
{
    const auto& set = m_frame.GetRequestList().GetRequesters();
    // In connection order, so that the pair numbers follow the plug-ins' numbers.
    std::vector<WTPluginConnection*> out;
    for (WTPluginConnection* plugin : m_host.GetConnections())
        if (set.count(plugin))
            out.push_back(plugin);
    return out;
}

std::vector<std::pair<int32_t, int32_t>> WTCtrlPluginHost::GetLayout(WTPluginConnection& plugin) const
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const wxSHMRange& range : m_frame.GetRequestList().GetLayout(&plugin))
        out.emplace_back(range.offset, range.count);
    return out;
}

std::vector<WTRequest> WTCtrlPluginHost::GetConfigurationRequests() const
{
    const int mode = GetMode();
    if ((mode == WTMode::Recording || mode == WTMode::ViewRecord) && m_frame.m_recordFile)
        return m_frame.m_recordFile->GetRequests();
    std::vector<WTRequest> out;
    for (const WTRequestBlock* block : m_frame.GetRequestList().GetBlocks())
        out.push_back(block->request);
    return out;
}

int WTCtrlPluginHost::CreateSemaphores(int pairs)
{
    return m_frame.m_shm.CreateSemaphores(pairs);
}

void WTCtrlPluginHost::DropPair(int32_t pair)
{
    if (pair >= 0)
        m_frame.m_shm.DropPair(static_cast<unsigned>(pair));
}

std::vector<unsigned> WTCtrlPluginHost::TakeLatePairs()
{
    return m_frame.m_shm.TakeLatePairs();
}

void WTCtrlPluginHost::InitBlocks(int values)
{
    m_frame.m_shm.InitBlocks(values);
}

int WTCtrlPluginHost::GetValueCount() const
{
    return m_frame.GetRequestList().GetValueCount();
}

bool WTCtrlPluginHost::StartMeasuring()
{
    return m_frame.StartMeasuring();
}

void WTCtrlPluginHost::StopMeasuring()
{
    m_frame.StopMeasuring();
}

bool WTCtrlPluginHost::HasCommunicationError() const
{
    return m_frame.m_communicationError;
}

void WTCtrlPluginHost::ClearCommunicationError()
{
    m_frame.m_communicationError = false;
}

wxString WTCtrlPluginHost::GetRecordingPath() const
{
    return m_frame.m_recordFile ? m_frame.m_recordFile->GetPath() : wxString();
}

void WTCtrlPluginHost::StampRecordingDate()
{
    if (m_frame.m_recordFile && m_frame.m_recordFile->GetHeader())
        m_frame.m_recordFile->GetHeader()->SetDate(static_cast<int64_t>(wxDateTime::Now().GetTicks()));
}

bool WTCtrlPluginHost::SaveRecording()
{
    return m_frame.m_recordFile && m_frame.m_recordFile->Save();
}

bool WTCtrlPluginHost::ShowRecordingSummary()
{
    return m_frame.m_recording && m_frame.m_recording->ShowSummary();
}

void WTCtrlPluginHost::CloseRecording()
{
    delete m_frame.m_recordFile;
    m_frame.m_recordFile = nullptr;
}

void WTCtrlPluginHost::OpenRecording(const wxString& path)
{
    m_frame.OpenRecording(path);
}

void WTCtrlPluginHost::ResetAssembler()
{
    m_frame.GetAssembler().Reset(m_frame.GetRequestList().GetBlocks());
}

void WTCtrlPluginHost::AttachRecordCounter()
{
    m_frame.m_shm.AttachRecordCounter();
    m_frame.m_shm.SetRecordCount(0);
}

void WTCtrlPluginHost::CatalogueFromRecording()
{
    if (m_frame.m_recordFile)
        m_frame.m_catalogue.SetRecordedValues(m_frame.m_recordFile->GetRequests());
}

void WTCtrlPluginHost::CatalogueFromInstrument()
{
    if (WTKMXBase* driver = GetCurrentDriver())
        m_frame.m_catalogue.SetDevice(driver->GetDeviceData(), m_frame.m_measuringMode);
}

void WTCtrlPluginHost::ClearCatalogue()
{
    m_frame.m_catalogue.Clear();
}

bool WTCtrlPluginHost::HasCommandList() const
{
    return m_frame.m_catalogue.HasDeviceCommands();
}

void WTCtrlPluginHost::RefreshValueCatalogue()
{
    WTWatchdogSuspension suspended(m_host.GetWatchdog());
    m_frame.RefreshValueCatalogue();
}

void WTCtrlPluginHost::PrepareDevice()
{
    m_frame.PrepareDevice();
}

bool WTCtrlPluginHost::QueryMeasuringMode(int& mode)
{
    if (!m_frame.GetConnection().UpdateMeasuringMode())
        return false;
    mode = m_frame.m_measuringMode.GetNumber();
    return true;
}

std::vector<WTRequest> WTCtrlPluginHost::FindUnavailableRequests()
{
    std::vector<WTRequest*> requests, unavailable;
    for (WTRequestBlock* block : m_frame.GetRequestList().GetBlocks())
        requests.push_back(&block->request);
    m_frame.GetRequestList().FindUnavailable(requests, m_frame.m_catalogue.GetSelectableValues(), unavailable);
    std::vector<WTRequest> out;
    for (const WTRequest* request : unavailable)
        out.push_back(*request);
    return out;
}

void WTCtrlPluginHost::GoIdle()
{
    m_frame.GoIdle(); // tells the plug-ins (message 24)
}

void WTCtrlPluginHost::SetDialogPlugin(WTPluginConnection* plugin)
{
    m_dialogPlugin = plugin;
    if (WTCtrlValueDialog* dialogs = m_frame.GetValueDialogs())
        dialogs->SetPlugin(plugin);
}

void WTCtrlPluginHost::RunValueDialog()
{
    WTLog::Debug(wxString::Format("value selection for plugin %d", m_dialogPlugin ? m_dialogPlugin->number : 0));
    if (WTCtrlValueDialog* dialogs = m_frame.GetValueDialogs())
        dialogs->Run();
}

void WTCtrlPluginHost::CancelValueDialogFor(WTPluginConnection& plugin)
{
    if (m_dialogPlugin == &plugin)
        m_dialogPlugin = nullptr;
    if (WTCtrlValueDialog* dialogs = m_frame.GetValueDialogs())
        dialogs->ForgetPlugin(plugin);
}

void WTCtrlPluginHost::AddProjectPlugin(const std::string& program, const std::string& config)
{
    m_projectPlugins.emplace_back(program, config);
}

bool WTCtrlPluginHost::FindProjectConfig(int, std::string&) const
{
    return false; // no project slots until projects are saved and opened
}

void WTCtrlPluginHost::FinishSaveProject()
{
    ClearFlags(WTFlag::ConfigAck);
}

void WTCtrlPluginHost::OnAllPluginsClosed()
{
    if (m_frame.m_quitPending)
        m_frame.Destroy();
    else if (m_frame.m_recording)
        m_frame.m_recording->OnAllPluginsClosed();
}

void WTCtrlPluginHost::Log(WTHostLog level, const wxString& text)
{
    switch (level) {
    case WTHostLog::Error: WTLog::Error(text); break;
    case WTHostLog::Warning: WTLog::Warning(text); break;
    case WTHostLog::Message: WTLog::Message(text); break;
    case WTHostLog::ErrorBox: WTLog::ErrorBox(text); break;
    case WTHostLog::Debug: WTLog::Debug(text); break;
    }
}

void WTCtrlPluginHost::GetScreenSize(int& width, int& height) const
{
    wxDisplaySize(&width, &height);
}

void WTCtrlPluginHost::SetDeviceRecordDisplay(const wxString& path, int state)
{
    if (m_frame.m_devicePanel)
        m_frame.m_devicePanel->SetRecordFile(path, state);
}

void WTCtrlPluginHost::EnableDeviceLinks(bool enable)
{
    if (m_frame.m_devicePanel)
        m_frame.m_devicePanel->EnableLinks(enable);
}

bool WTCtrlPluginHost::AskYesNo(const wxString& caption, const wxString& text)
{
    return WTMessageBox(text, caption, wxYES_NO | wxICON_WARNING | wxSTAY_ON_TOP, &m_frame) == wxYES;
}

bool WTCtrlPluginHost::AskDetach(const std::vector<int32_t>& numbers)
{
    wxArrayString choices;
    for (int32_t number : numbers)
        choices.Add(wxString::Format("%d", number));
    wxSingleChoiceDialog dialog(&m_frame,
                                _("The following plugins do not respond. Do you want to detach them from the "
                                  "controller?"),
                                _("Plugin does not respond"), choices);
    dialog.SetSize(200, 150);
    dialog.Centre();
    return WTShowModal(dialog) == wxID_OK;
}

void WTCtrlPluginHost::OnExclusiveOwnerChanged(WTPluginConnection* plugin)
{
    m_frame.m_exclusivePlugin = plugin;
}

// --- WTValueRequestOwner -----------------------------------------------------------------

WTRecordFile* WTCtrlPluginHost::GetRecordFile()
{
    return m_frame.m_recordFile;
}

const KMXValueEntryArray& WTCtrlPluginHost::GetSelectableValues()
{
    return m_frame.m_catalogue.GetSelectableValues();
}

void WTCtrlPluginHost::RestartRun()
{
    GetRun().RestartPlugins();
}

void WTCtrlPluginHost::SendToPlugin(WTPluginConnection& plugin, const WTMessage& message)
{
    plugin.Send(message);
}

} // namespace ovk
