#include "controller/core/WTProjectFlow.h"

#include "controller/core/WTCtrlMode.h"
#include "core/WTVersion.h"
#include "instrument/io/KMXDevice.h"
#include "appbase/WTHtmlText.h"

#include "recording/triggers/RecordingTriggerList.h"

#include <tinyxml.h>
#include <wx/defs.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include <algorithm>

namespace ovk {

namespace {

using M = WTCtrlMode;

// Closes the busy window however the work ends.
class BusyScope
{
public:
    BusyScope(WTProjectView* view, const wxString& text) : m_view(view)
    {
        if (m_view)
            m_view->ShowBusy(text);
    }
    ~BusyScope()
    {
        if (m_view)
            m_view->ShowBusy(wxString());
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    WTProjectView* m_view;
};

} // namespace

WTProjectFlow::WTProjectFlow(WTProjectOwner& owner, WTProjectView* view) : m_owner(owner), m_view(view) {}

WTProjectFlow::~WTProjectFlow() = default;

void WTProjectFlow::Report(int level, const wxString& text)
{
    if (m_view)
        m_view->Report(level, text);
}

void WTProjectFlow::Busy(const wxString& text)
{
    if (m_view)
        m_view->ShowBusy(text);
}

wxString WTProjectFlow::GetTitle() const
{
    const wxString name = m_project ? m_project->GetName() : wxString(_("no project"));
    const wxString path = m_project ? m_project->GetPath() : wxString();
    return wxString::Format("Wattora %s: [%s] %s", GetVersionString(), name, path);
}

void WTProjectFlow::UpdateTitle()
{
    if (m_view)
        m_view->ShowTitle(GetTitle());
}

// --- new, close, the save prompt ---------------------------------------------------------

void WTProjectFlow::NewProject()
{
    if (!m_project || m_newPending) {
        m_owner.SetFlags(M::kPaused);
        m_project = std::make_unique<WTProject>();
        m_slotsFromFile = false;
        m_asInFile = false;
        UpdateTitle();
        return;
    }
    m_newPending = true;
    if (CloseProject() == wxCANCEL)
        m_newPending = false;
}

int WTProjectFlow::CloseProject()
{
    if (!m_project)
        return wxNO;
    if (m_closing) {
        m_project.reset();
        return kDeleted;
    }
    m_closing = true;
    int answer = wxNO;
    // A project named on the command line (a script, a shortcut) is closed once without the
    // question; the empty project that its opening replaces does not use that up.
    const bool named = m_startedWithProject && !m_project->GetPath().empty();
    if (named || m_owner.GetMode() == M::kViewRecord) {
        if (named)
            m_startedWithProject = false;
    } else if (m_owner.HasPlugins() && !m_owner.IsRestricted()) {
        if (!m_asInFile || m_project->GetPath().empty())
            return TakeCloseAnswer(AskSaveProject());
        // Whether the plug-ins' settings changed since the save only they can tell: each is
        // asked for its configuration, and the last answer decides whether to ask the user.
        m_comparing = true;
        m_answers.clear();
        m_owner.SetFlags(M::kConfigAckAwaited);
        if (m_owner.RequestPluginConfigs())
            return kComparing;
        m_comparing = false;
        m_owner.ClearFlags(M::kConfigAckAwaited);
        answer = ChangedSinceSave() ? AskSaveProject() : wxNO;
    }
    return TakeCloseAnswer(answer);
}

int WTProjectFlow::TakeCloseAnswer(int answer)
{
    if (answer == wxYES)
        BeginSaveProject(); // the plug-ins close once the project has been written
    else if (answer == wxNO)
        m_owner.CloseAllPlugins();
    else
        m_closing = false;
    return answer;
}

void WTProjectFlow::FinishComparison()
{
    m_comparing = false;
    m_owner.ClearFlags(M::kConfigAckAwaited);
    // Plug-ins that went meanwhile changed the project as much as any other change.
    const int answer = m_owner.HasPlugins() && ChangedSinceSave() ? AskSaveProject() : wxNO;
    TakeCloseAnswer(answer);
    if (answer == wxCANCEL)
        CancelPending(); // the new, open or quit that waited for the close is given up
    else if (m_quitPending)
        m_owner.ClearFlags(M::kRestartPending); // no restart of a run the quit ends
}

bool WTProjectFlow::ChangedSinceSave() const
{
    if (!m_project)
        return false;
    // The same programs with the same configurations, in whatever order they answered.
    auto texts = [](const std::vector<WTProjectPlugin>& plugins) {
        std::vector<wxString> out;
        for (const WTProjectPlugin& plugin : plugins)
            out.push_back(plugin.exec + "\n" + plugin.config);
        std::sort(out.begin(), out.end());
        return out;
    };
    if (texts(m_answers) != texts(m_project->GetPlugins()))
        return true;
    const bool connected = m_owner.IsInstrumentConnected();
    if (m_project->HasDevice() != connected ||
        (connected && !(m_project->GetDevice() == m_owner.GetConnectedDevice())))
        return true;
    auto printed = [](const RecordingTriggerList& triggers) {
        TiXmlElement section("recordingtriggerlist");
        triggers.WriteXml(&section);
        TiXmlPrinter printer;
        section.Accept(&printer);
        return std::string(printer.CStr());
    };
    return printed(m_project->GetTriggerProgram()) != printed(m_owner.GetTriggers());
}

int WTProjectFlow::AskSaveProject()
{
    const wxString name = m_project ? m_project->GetName() : wxString();
    if (!m_view)
        return wxNO;
    // A project never saved has no name of its own to ask about: what would be kept is the
    // plug-ins' set-up.
    if (!m_project || m_project->GetPath().empty())
        return m_view->AskSaveProject(_("Do you want to save the open plug-ins and their settings as a project?"));
    return m_view->AskSaveProject(wxString::Format(_("Do you want to save project '%s'?"), name));
}

// --- saving ------------------------------------------------------------------------------

void WTProjectFlow::Save()
{
    if (m_owner.GetFlags() & (M::kClosing | M::kConfigAckAwaited))
        return;
    BeginSaveProject();
    UpdateTitle();
}

void WTProjectFlow::SaveAs()
{
    if (!m_project || (m_owner.GetFlags() & (M::kClosing | M::kConfigAckAwaited)))
        return;
    const wxString path = m_view ? m_view->ChooseSaveFile(false) : wxString();
    if (path.empty())
        return;
    m_project->SetPath(path);
    BeginSaveProject();
    UpdateTitle();
}

void WTProjectFlow::CancelPending()
{
    m_newPending = false;
    m_openPending = false;
    m_closing = false;
    m_quitPending = false;
}

void WTProjectFlow::BeginSaveProject()
{
    if (!m_project)
        return;
    if (m_project->GetPath().empty()) {
        const wxString path = m_view ? m_view->ChooseSaveFile(true) : wxString();
        if (path.empty()) {
            // No file, no save: the new, open or quit that waited for it is given up too, or
            // it would happen by surprise whenever the plug-ins next close.
            CancelPending();
            return;
        }
        m_project->SetPath(path);
    }
    m_owner.SetFlags(M::kRestartPending);
    m_owner.StopPlugins();
    m_slotsFromFile = false;
    m_project->ClearDevice();
    m_project->ClearPlugins();
    if (m_owner.IsInstrumentConnected())
        m_project->SetDevice(m_owner.GetConnectedDevice());
    int x = 0, y = 0, width = 0, height = 0;
    bool expanded = false;
    if (m_view) {
        m_view->GetGeometry(x, y, width, height, expanded);
        m_project->SetGeometry(x, y, width, height);
        m_project->SetPluginPanelExpanded(expanded);
    }
    m_project->GetTriggerProgram() = m_owner.GetTriggers();
    RequestPluginConfigs();
}

void WTProjectFlow::RequestPluginConfigs()
{
    m_owner.SetFlags(M::kConfigAckAwaited);
    if (!m_owner.RequestPluginConfigs())
        FinishSaveProject();
    // Otherwise each plug-in's answer comes through AddProjectPlugin; the last one finishes.
}

void WTProjectFlow::AddProjectPlugin(const std::string& program, const std::string& config)
{
    const wxString exec(program.c_str(), wxConvISO8859_1);
    const wxString text(config.c_str(), wxConvISO8859_1);
    if (m_comparing)
        m_answers.push_back({exec, text, static_cast<int>(m_answers.size())});
    else if (m_project)
        m_project->AddPlugin(exec, text);
}

bool WTProjectFlow::FindProjectConfig(int slot, std::string& config) const
{
    // A save's answers replace the list in the order the plug-ins answered: they are no slots.
    if (!m_project || !m_slotsFromFile)
        return false;
    for (const WTProjectPlugin& plugin : m_project->GetPlugins()) {
        if (plugin.number == slot) {
            const wxCharBuffer bytes = plugin.config.mb_str(wxConvISO8859_1);
            config.assign(bytes.data(), bytes.length());
            return true;
        }
    }
    return false;
}

void WTProjectFlow::FinishSaveProject()
{
    // Reached from the last answer and from a plug-in that went without one: only once.
    if (!(m_owner.GetFlags() & M::kConfigAckAwaited))
        return;
    if (m_comparing) {
        FinishComparison();
        return;
    }
    bool saved = false;
    if (m_project) {
        BusyScope busy(m_view, _("Saving device configuration..."));
        KMXConfigValueList& settings = m_project->GetConfiguration();
        settings = KMXConfigValueList();
        if (m_owner.IsInstrumentConnected())
            m_owner.DownloadSettings(settings);
        saved = m_project->Save();
    }
    m_asInFile = saved;
    if (!saved) {
        Report(WTProjectView::kError, wxString::Format(_("Error saving project <i>%s</i>"),
                                                       HtmlEscape(m_project ? m_project->GetName() : wxString())));
        CancelPending();
    } else if (m_newPending || m_openPending || m_closing || m_quitPending) {
        m_owner.CloseAllPlugins();
    }
    m_owner.ClearFlags(M::kConfigAckAwaited);
    UpdateTitle();
}

// --- opening -----------------------------------------------------------------------------

void WTProjectFlow::OpenProject(const wxString& givenPath)
{
    if (!m_openPending) {
        m_openPending = true;
        m_pathToOpen = givenPath;
        if (CloseProject() == wxCANCEL) {
            m_openPending = false;
            return;
        }
        // The close finished at once (no plug-in) and has opened the project already, or it
        // waits for the plug-ins, whose last close opens it.
        return;
    }
    const wxString wanted = givenPath;
    m_project = std::make_unique<WTProject>();
    m_slotsFromFile = false;
    m_asInFile = false;
    m_owner.SetFlags(M::kPaused);
    wxString path = wanted;
    if (path.empty()) {
        path = m_view ? m_view->ChooseOpenFile(m_view->GetProjectFolder()) : wxString();
        if (path.empty()) {
            UpdateTitle();
            return;
        }
    }
    if (m_view)
        m_view->SetProjectFolder(wxFileName(path).GetPath(wxPATH_GET_VOLUME));
    auto loaded = std::make_unique<WTProject>();
    if (!loaded->Load(path)) {
        Report(WTProjectView::kError, wxString::Format(_("Error opening file <i>%s</i>"), HtmlEscape(path)));
        UpdateTitle();
        return;
    }
    m_project = std::move(loaded);
    m_slotsFromFile = true;
    if (!IsVersionNotNewer(m_project->GetVersion()))
        Report(WTProjectView::kWarning,
               wxString::Format(_("This project has been created with Wattora v.%s. Loading it can possibly fail, "
                                  "because you are using an older version (v.%s)."),
                                HtmlEscape(m_project->GetVersion()), GetVersionString()));
    if (m_project->HasDevice()) {
        const DeviceData wanted = m_project->GetDevice();
        int result = -1;
        {
            BusyScope busy(m_view, _("Connecting to KMX..."));
            result = m_owner.ConnectMatchingDevice(wanted);
            // The saved port did not answer and no instrument found before is the project's:
            // the same instrument may answer at another port (an adapter in another socket).
            if (result < 0) {
                if (m_view)
                    m_view->ShowBusy(_("Searching for the project's KMX on every port..."));
                result = m_owner.SearchMatchingDevice(wanted);
            }
        }
        const wxString description = KMXDevice(wanted).GetDescription();
        const wxString described = HtmlEscape(description);
        if (result == 0)
            Report(WTProjectView::kMessage,
                   wxString::Format(_("The device <i>%s</i> from the project has been connected."), described));
        else if (result == 1)
            Report(WTProjectView::kMessage,
                   wxString::Format(_("The device <i>%s</i> from the project has been connected, but the firmware "
                                      "version has changed. Please ensure that your project works as expected."),
                                    described));
        else if (result < 0) {
            Report(WTProjectView::kErrorBox,
                   wxString::Format(_("Failed to open project.\nNeither the saved device\n'%s'\nnor any compatible "
                                      "device could be connected."),
                                    HtmlEscape(description)));
            m_project = std::make_unique<WTProject>();
            UpdateTitle();
            return;
        }
    }
    m_owner.GetTriggers() = m_project->GetTriggerProgram();
    m_asInFile = true;
    if (m_owner.IsInstrumentConnected()) {
        if (!m_project->GetConfiguration().GetValues().IsEmpty()) {
            BusyScope busy(m_view, _("Loading device configuration..."));
            m_owner.UploadSettings(m_project->GetConfiguration());
        }
        m_owner.RefreshValueCatalogue();
    }
    StartProjectPlugins();
    if (m_view)
        m_view->SetGeometry(m_project->GetX(), m_project->GetY(), m_project->GetWidth(), m_project->GetHeight(),
                            m_project->IsPluginPanelExpanded());
    UpdateTitle();
}

void WTProjectFlow::StartProjectPlugins()
{
    for (const WTProjectPlugin& plugin : m_project->GetPlugins()) {
        // Only a program of the plug-in scan runs: the stored one when it is one of them,
        // else the scanned program of the same name (the project came from another folder).
        if (m_owner.StartProjectPlugin(plugin.exec, plugin.number))
            continue;
        // A program that is there but not in the plug-in folder is refused, not missing.
        const bool outside = wxFileName::FileExists(plugin.exec);
        Report(WTProjectView::kWarning,
               wxString::Format(outside ? _("Cannot load the plugin because the program '%s' lies outside the "
                                            "plug-in folder.")
                                        : _("Cannot load the plugin because the file '%s' cannot be found."),
                                HtmlEscape(plugin.exec)));
        wxString name = wxFileName(plugin.exec, wxPATH_WIN).GetName();
        const wxString unixName = wxFileName(plugin.exec, wxPATH_UNIX).GetName();
        if (!name.empty() && m_owner.StartProjectPlugin(name, plugin.number))
            continue;
        if (unixName != name && !unixName.empty() && m_owner.StartProjectPlugin(unixName, plugin.number))
            continue;
        Report(WTProjectView::kWarning,
               wxString::Format(outside ? _("No plugin of the plug-in folder has the name of '%s'! It will be "
                                            "removed from project '%s' if you save it.")
                                        : _("Plugin '%s' could not be found! It will be removed from project '%s' "
                                            "if you save it."),
                                HtmlEscape(plugin.exec), HtmlEscape(m_project->GetName())));
    }
}

// --- quitting and the end of the close phase ---------------------------------------------

bool WTProjectFlow::OnClose(bool canVeto, bool sessionEnds)
{
    if (!canVeto)
        return false;
    const int32_t flags = m_owner.GetFlags();
    if (sessionEnds) {
        m_quitPending = true;
        // A close or a save under way ends in the quit (a save's end closes the plug-ins).
        if (flags & (M::kClosing | M::kConfigAckAwaited))
            return true;
        m_closing = true;
        m_owner.ClearFlags(M::kRestartPending);
        m_owner.CloseAllPlugins();
        return true;
    }
    // A recording is ended by the user, never by a close: the window stays and says so.
    if ((flags & M::kRecordStartPending) || m_owner.GetMode() == M::kRecording) {
        Report(WTProjectView::kWarning, _("Wattora cannot be closed while recording. End the recording first "
                                          "(Stop), then close the window."));
        return true;
    }
    if (flags & (M::kClosing | M::kConfigAckAwaited))
        return true;
    m_quitPending = true;
    if (CloseProject() == wxCANCEL) {
        m_quitPending = false;
        return true;
    }
    if (m_quitPending)
        m_owner.ClearFlags(M::kRestartPending);
    // The window goes once the last plug-in has closed (at once without plug-ins).
    return true;
}

void WTProjectFlow::OnAllPluginsClosed()
{
    if (m_project && m_project->HasDevice() && m_owner.IsInstrumentConnected())
        m_owner.SaveLastDevice(m_owner.GetConnectedDevice());
    m_owner.ClearFlags(M::kClosing);
    if (m_closing)
        CloseProject();
    bool quit = false;
    if (m_newPending) {
        m_owner.ForgetOpenRecording();
        NewProject();
    } else if (m_openPending) {
        m_owner.ForgetOpenRecording();
        OpenProject(m_pathToOpen);
    } else if (m_owner.ContinueOpenRecording()) {
    } else if (m_quitPending) {
        quit = true;
    }
    m_newPending = false;
    m_closing = false;
    m_openPending = false;
    m_pathToOpen.clear();
    m_quitPending = false;
    if (quit) {
        m_owner.StopMeasuring();
        if (m_view)
            m_view->DestroyFrame();
        return;
    }
    // The controller always holds a project (an empty one at least).
    if (!m_project) {
        m_project = std::make_unique<WTProject>();
        UpdateTitle();
    }
}

wxString WTProjectFlow::DescribeState() const
{
    wxString state;
    state << "project=" << (m_project ? m_project->GetName() : wxString()) << "\t"
          << (m_project ? m_project->GetPath() : wxString()) << "\n";
    state << "projectpending=" << (m_newPending ? "new " : "") << (m_closing ? "closing " : "")
          << (m_openPending ? "open " : "") << (m_quitPending ? "quit " : "") << "\n";
    if (m_project)
        for (const WTProjectPlugin& plugin : m_project->GetPlugins())
            state << "projectplugin=" << plugin.number << "\t" << plugin.exec << "\n";
    return state;
}

} // namespace ovk
