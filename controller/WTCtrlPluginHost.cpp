/*
 * Links the session's plug-in host with the main window in both directions. Towards the host, a
 * scan stores the plug-in descriptions and fills the menu, and a menu choice is turned into a
 * start link that takes the same path as a clicked one. Towards the user, the host calls back
 * through the view interface for questions, the value dialog and the device panel. The object is
 * the session's view from its constructor to its destructor, so the session must outlive it.
 * Panels and dialogs that do not exist are skipped without an error.
 */
#include "controller/WTCtrlPluginHost.h"

#include "controller/WTCtrl.h"
#include "controller/WTCtrlRecording.h"
#include "controller/WTCtrlValueDialog.h"
#include "controller/core/WTCtrlPluginThread.h"
#include "controller/core/WTPluginConnection.h"
#include "controller/core/WTPluginScan.h"
#include "core/WTAppContext.h"
#include "ui/panels/DevicePanel.h"
#include "ui/WTLog.h"
#include "appbase/modal/WTModal.h"
#include "appbase/modal/WTTestHooks.h"

#include <wx/choicdlg.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/utils.h>

namespace ovk {

WTCtrlPluginHost::WTCtrlPluginHost(WTCtrl& frame, WTCtrlSession& session) : m_frame(frame), m_session(session)
{
    m_session.SetPluginView(this);
    if (!WTTestHooks::IsActive())
        return;
    WTTestHooks::AddCommand("link", [this](const wxString& link) { OnLinkClicked(link.Strip(wxString::both)); });
    // "namelimit <ms>": the name limit of plug-in connections, also for those already
    // waiting, so a test sees nameless connections closed without waiting the real limit.
    WTTestHooks::AddCommand("namelimit", [](const wxString& rest) {
        long ms = 0;
        // Text that is not a number, or a negative one, leaves the limit unchanged; 0 is accepted.
        if (rest.Strip(wxString::both).ToLong(&ms) && ms >= 0)
            WTCtrlPluginThread::SetNameLimitMsForTest(static_cast<int>(ms));
    });
}

WTCtrlPluginHost::~WTCtrlPluginHost()
{
    // Takes back the registration made in the constructor, so the session does not keep a pointer
    // to a destroyed view.
    m_session.SetPluginView(nullptr);
}

void WTCtrlPluginHost::ScanPlugins()
{
    // A setting that is present but empty counts as missing, and the relative fallback depends on
    // the working directory.
    wxString dir = wxConfigBase::Get()->Read("/paths/plugins", wxString());
    if (dir.empty())
        dir = "plugins";
    WTPluginScan::Result result = WTPluginScan::Scan(dir, WTAppContext::Get().GetLanguageCode());
    wxMenuBar* bar = m_frame.GetMenuBar();
    wxMenu* menu = nullptr;
    if (bar) {
        // The menu is looked up by its translated title, so this text must be the same as the one
        // the menu bar was built with. Without a match the scan still runs and its descriptions
        // are still stored.
        const int index = bar->FindMenu(_("Start plugin"));
        if (index != wxNOT_FOUND)
            menu = bar->GetMenu(static_cast<size_t>(index));
    }
    // The remaining items move up after each removal, so position 0 is deleted until none is left.
    // This lets a repeated scan replace the entries instead of adding them twice.
    if (menu)
        while (menu->GetMenuItemCount() > 0)
            menu->Destroy(menu->FindItemByPosition(0));
    // The message does not end the scan: the empty result still replaces the descriptions of an
    // earlier one.
    if (result.packages == 0) {
        WTMessageBox(wxString::Format(_("No plugins found in directory '%s'!"), dir), _("Message"),
                     wxOK | wxCENTRE);
    }
    int id = kFirstMenuId;
    for (const WTPluginDescription& description : result.descriptions) {
        // The ids after the eighth entry belong to other commands; the launcher lists them all.
        if (menu && id <= kLastMenuId)
            menu->Append(id, description.name);
        // The id grows for entries without a menu item too, which keeps id minus kFirstMenuId
        // equal to the index in the descriptions. The first gets 1034, the eighth 1041, and the
        // ninth would be 1042 and is left out of the menu.
        ++id;
    }
    // The descriptions are moved out of the result here, so the menu has to be filled before, and
    // the count below is read from the host.
    m_session.GetHost().SetDescriptions(std::move(result.descriptions));
    if (WTTestHooks::IsActive())
        WTTestHooks::Report("plugins", wxString::Format("%zu", m_session.GetHost().GetDescriptions().size()));
}

void WTCtrlPluginHost::OnLinkClicked(const wxString& link)
{
    // Shows the busy cursor until this method returns, whichever action the link starts.
    wxBusyCursor busy;
    // Only the start link is matched by its beginning, as the program path follows it; the others
    // must match exactly. An unknown link does nothing.
    if (link.Matches("kmx://plugins/start*"))
        m_session.GetHost().StartFromLink(link);
    else if (link == "kmx://config/load")
        m_frame.StartConfigAction(4, _("Loading configuration from file"));
    else if (link == "kmx://config/save")
        m_frame.StartConfigAction(3, _("Saving configuration to file"));
    else if (link == "kmx://report")
        m_frame.StartConfigAction(5, _("Generating problem report"));
}

void WTCtrlPluginHost::OnMenuStart(int id)
{
    const auto& descriptions = m_session.GetHost().GetDescriptions();
    // Turns the menu id back into the index ScanPlugins gave it: 1036 is index 2. An id below the
    // first one wraps to a huge number here, but the test below refuses it before the index is
    // used.
    const size_t index = static_cast<size_t>(id - kFirstMenuId);
    if (id < kFirstMenuId || index >= descriptions.size())
        return;
    OnLinkClicked("kmx://plugins/start?" + descriptions[index].programPath);
}

wxString WTCtrlPluginHost::DescribeState() const
{
    // Gives one line per fact, with the connections joined on the first, such as
    // "plugins=1:A;2:B;", and then one tab-separated line for each description.
    wxString state = "plugins=";
    for (const WTPluginConnection* plugin : m_session.GetHost().GetConnections())
        state << plugin->number << ":" << plugin->name << ";";
    state << "\nnextplugin=" << m_session.GetHost().GetNextNumber() << "\n";
    state << "exclusive=" << m_session.GetHost().GetExclusiveOwnerNumber() << "\n";
    for (const WTPluginDescription& description : m_session.GetHost().GetDescriptions())
        state << "description=" << description.name << "\t" << description.programPath << "\n";
    return state;
}

// --- WTPluginHostOwner -------------------------------------------------------------------

void WTCtrlPluginHost::GetScreenSize(int& width, int& height) const
{
    wxDisplaySize(&width, &height);
}

void WTCtrlPluginHost::SetDeviceRecordDisplay(const wxString& path, int state)
{
    if (DevicePanel* panel = m_frame.GetDevicePanel())
        panel->SetRecordFile(path, state);
}

void WTCtrlPluginHost::EnableDeviceLinks(bool enable)
{
    if (DevicePanel* panel = m_frame.GetDevicePanel())
        panel->EnableLinks(enable);
}

bool WTCtrlPluginHost::AskYesNo(const wxString& caption, const wxString& text)
{
    // The message box takes the text before the caption, the reverse of this method's order. Any
    // answer other than Yes counts as no.
    return WTMessageBox(text, caption, wxYES_NO | wxICON_WARNING | wxSTAY_ON_TOP, &m_frame) == wxYES;
}

// Asks one question for all the given numbers. The result says only whether to detach, not which
// row was chosen.
bool WTCtrlPluginHost::AskDetach(const std::vector<int32_t>& numbers)
{
    wxArrayString choices;
    for (int32_t number : numbers)
        choices.Add(wxString::Format("%d", number));
    wxSingleChoiceDialog dialog(&m_frame,
                                _("The following plugins do not respond. Do you want to detach them from the "
                                  "controller?"),
                                _("Plugin does not respond"), choices);
    // Detaching is the box's default answer: OK, Enter and a chosen row all detach; only
    // Cancel (or closing the box) keeps waiting. The box keeps its fitted size, so that both
    // buttons show.
    if (wxWindow* ok = dialog.FindWindow(wxID_OK))
        dialog.SetDefaultItem(ok);
    // Fitted to one or two rows, the list would be lower than GTK's scroll bar needs (GTK
    // complains on every showing): it keeps room for several rows.
    for (wxWindow* child : dialog.GetChildren()) {
        if (auto* list = dynamic_cast<wxListBox*>(child)) {
            list->SetMinSize(wxSize(-1, 8 * list->GetCharHeight()));
            // The dialog was already fitted to the smaller list, so it is fitted again after the
            // new minimum height, and centred only once its size is final.
            dialog.GetSizer()->SetSizeHints(&dialog);
        }
    }
    dialog.Centre();
    return WTShowModal(dialog) != wxID_CANCEL;
}

void WTCtrlPluginHost::SetDialogPlugin(WTPluginConnection* plugin)
{
    // The number is kept instead of the pointer, so the log line in RunValueDialog does not depend
    // on the connection still existing; 0 stands for no plug-in.
    m_dialogPlugin = plugin ? plugin->number : 0;
    if (WTCtrlValueDialog* dialogs = m_frame.GetValueDialogs())
        dialogs->SetPlugin(plugin);
}

void WTCtrlPluginHost::RunValueDialog()
{
    m_session.ReportToUser(WTInstrumentOwner::kDebug, wxString::Format(_("value selection for plugin %d"), m_dialogPlugin));
    if (WTCtrlValueDialog* dialogs = m_frame.GetValueDialogs())
        dialogs->Run();
}

void WTCtrlPluginHost::CancelValueDialogFor(WTPluginConnection& plugin)
{
    // The number is cleared only if the dialog serves this very plug-in, so one that leaves does
    // not disturb another's selection. The dialog side is told in either case.
    if (m_dialogPlugin == plugin.number)
        m_dialogPlugin = 0;
    if (WTCtrlValueDialog* dialogs = m_frame.GetValueDialogs())
        dialogs->ForgetPlugin(plugin);
}

bool WTCtrlPluginHost::ShowRecordingSummary()
{
    return m_frame.GetRecording().ShowSummary();
}

void WTCtrlPluginHost::OpenRecording(const wxString& path)
{
    m_frame.OpenRecording(path);
}

} // namespace ovk
