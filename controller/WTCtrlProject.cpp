#include "controller/WTCtrlProject.h"

#include "controller/WTCtrl.h"
#include "ui/panels/DevicePanel.h"
#include "ui/WTApp.h"
#include "ui/panels/WTClientArea.h"
#include "ui/WTLog.h"
#include "appbase/modal/WTFileFolders.h"
#include "appbase/modal/WTModal.h"
#include "appbase/modal/WTTestHooks.h"

#include <wx/busyinfo.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/artprov.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace ovk {

namespace {

wxString ProjectWildcard()
{
    return _("Wattora projects") + " (*.wtp)|*.wtp";
}

constexpr const char* kProjectFolderKey = "/paths/projectdir";

} // namespace

WTCtrlProject::WTCtrlProject(WTCtrl& frame) : m_frame(frame), m_projects(frame.GetSession().GetProjects())
{
    GetFlow().SetView(this);
    // The per-setting messages of a settings transfer go to the log as a configuration
    // action's do.
    m_projects.SetMessageTarget(&m_frame);
    m_projects.SetFoundDevicesSource([this] {
        DevicePanel* panel = m_frame.GetDevicePanel();
        return panel ? panel->GetFoundDevices() : DeviceDataArray();
    });
    m_projects.SetDeviceSearch([this](const DeviceData& wanted) {
        DevicePanel* panel = m_frame.GetDevicePanel();
        return panel ? panel->SearchFor(wanted) : DeviceDataArray();
    });
    if (auto* app = dynamic_cast<WTApp*>(wxTheApp))
        GetFlow().SetStartedWithProject(app->IsProjectNamed());
    RegisterTestCommands();
}

WTCtrlProject::~WTCtrlProject()
{
    GetFlow().SetView(nullptr);
    m_projects.SetMessageTarget(nullptr);
    m_projects.SetFoundDevicesSource(nullptr);
    m_projects.SetDeviceSearch(nullptr);
}

WTProjectFlow& WTCtrlProject::GetFlow()
{
    return m_projects.GetFlow();
}

int WTCtrlProject::AskSaveProject(const wxString& text)
{
    // "No" is the default: a quick Enter on quitting ends the program as before, without a
    // file dialog for a project that was never named.
    const long style = wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_QUESTION | wxSTAY_ON_TOP;
    if (WTTestHooks::IsActive() && !m_promptShot.empty()) {
        // The box's content as the person reads it, for the test's picture (the toolkit's own
        // box is answered by the hooks without being shown).
        wxDialog shown(&m_frame, wxID_ANY, _("Exit.."));
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticBitmap(&shown, wxID_ANY, wxArtProvider::GetBitmap(wxART_QUESTION, wxART_MESSAGE_BOX)), 0,
                 wxALL, 12);
        row->Add(new wxStaticText(&shown, wxID_ANY, text), 1, wxALL | wxALIGN_CENTER_VERTICAL, 12);
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(row, 1, wxEXPAND);
        column->Add(shown.CreateButtonSizer(wxYES_NO | wxCANCEL), 0, wxEXPAND | wxALL, 8);
        shown.SetSizerAndFit(column);
        shown.Centre();
        WTTestHooks::SaveDialogScreenshot(shown, m_promptShot);
        m_promptShot.clear();
    }
    return WTMessageBox(text, _("Exit.."), style, &m_frame);
}

wxString WTCtrlProject::ChooseSaveFile(bool overwritePrompt)
{
    // Saving and opening share the projects' folder: the documents the first time, never the
    // program's own folder, which a rebuild or a clean empties.
    wxString path = WTFileSelector(nullptr, _("Please choose a filename to save"), GetProjectFolder(), wxString(),
                                   ProjectWildcard(), wxFD_SAVE | (overwritePrompt ? wxFD_OVERWRITE_PROMPT : 0));
    if (path.empty())
        return wxString();
    // The default extension, as the toolkit's file selector adds it.
    if (!path.Lower().EndsWith(".wtp"))
        path += ".wtp";
    WTRememberFolder(kProjectFolderKey, path);
    return path;
}

wxString WTCtrlProject::ChooseOpenFile(const wxString& folder)
{
    return WTFileSelector(nullptr, _("Please choose a filename"), folder, wxString(), ProjectWildcard(),
                          wxFD_OPEN | wxFD_FILE_MUST_EXIST);
}

void WTCtrlProject::ShowBusy(const wxString& text)
{
    m_busy.reset();
    if (!text.empty())
        m_busy = std::make_unique<wxBusyInfo>(text, &m_frame);
}

void WTCtrlProject::Report(int level, const wxString& text)
{
    WTLog::Post(level, text);
}

void WTCtrlProject::ShowTitle(const wxString& title)
{
    m_frame.SetTitle(title);
}

void WTCtrlProject::GetGeometry(int& x, int& y, int& width, int& height, bool& expanded) const
{
    m_frame.GetPosition(&x, &y);
    m_frame.GetSize(&width, &height);
    const WTClientArea* area = dynamic_cast<const WTClientArea*>(m_frame.GetBubbleArea());
    expanded = area && area->IsPluginPanelExpanded();
}

void WTCtrlProject::SetGeometry(int x, int y, int width, int height, bool expanded)
{
    m_frame.SetSize(x, y, width, height);
    if (expanded)
        m_frame.ExpandPluginPanel();
    else
        m_frame.CollapsePluginPanel();
}

void WTCtrlProject::DestroyFrame()
{
    m_frame.Destroy();
}

wxString WTCtrlProject::GetProjectFolder() const
{
    return WTStartFolder(kProjectFolderKey);
}

void WTCtrlProject::SetProjectFolder(const wxString& folder)
{
    if (wxConfigBase* config = wxConfigBase::Get(false)) {
        config->Write(kProjectFolderKey, folder);
        config->Flush();
    }
}

void WTCtrlProject::RegisterTestCommands()
{
    if (!WTTestHooks::IsActive())
        return;
    // "projectshot <path>": a picture of the next save prompt.
    WTTestHooks::AddCommand("projectshot", [this](const wxString& rest) { m_promptShot = rest.Strip(wxString::both); });
    WTTestHooks::AddCommand("project", [this](const wxString&) {
        WTTestHooks::Report("project", GetFlow().DescribeState() + "title=" + m_frame.GetTitle() + "\n");
    });
}

} // namespace ovk
