/*
 * Stands between the value selection dialog and the session: the dialog asks its questions through
 * the WTValueDialogOwner overrides, and these forward to the session's request list, catalogue and
 * mode or read the plug-in connection directly. A plug-in is set first, then Run shows the dialog
 * for it, and ForgetPlugin ends that before the plug-in goes away. With the test hooks active, a
 * text command drives the same controls by sending them the events a click or double-click would
 * cause.
 */
#include "controller/WTCtrlValueDialog.h"

#include "controller/WTCtrl.h"
#include "controller/core/WTPluginConnection.h"
#include "controller/core/WTRequestList.h"
#include "ui/valuedialog/WTKMXCommandDialog.h"
#include "ui/valuedialog/WTKMXCommandSearchBox.h"
#include "ui/valuedialog/WTRequestParamCtrl.h"
#include "ui/valuedialog/WTRqListCtrl.h"
#include "appbase/modal/WTTestHooks.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

namespace ovk {

// The dialog is created once as a child window of the frame, and wxWidgets destroys children with
// their parent. That is why the pointer is raw and the destructor deletes nothing.
WTCtrlValueDialog::WTCtrlValueDialog(WTCtrl& frame) : m_frame(frame)
{
    m_dialog = new WTKMXCommandDialog(*this, &m_frame, wxID_ANY, _("Select command"));
    RegisterTestCommands();
}

WTCtrlValueDialog::~WTCtrlValueDialog() = default;

void WTCtrlValueDialog::SetPlugin(WTPluginConnection* plugin)
{
    m_dialog->SetPlugin(plugin);
}

void WTCtrlValueDialog::Run()
{
    if (!m_dialog->GetPlugin())
        return;
    m_dialog->RunModal();
}

// Does nothing when the dialog is set to another plug-in, so removing one plug-in does not close a
// selection running for a different one. Cancel comes before the pointer is cleared, while the
// dialog still has its plug-in.
void WTCtrlValueDialog::ForgetPlugin(WTPluginConnection& plugin)
{
    if (m_dialog->GetPlugin() != &plugin)
        return;
    m_dialog->Cancel();
    m_dialog->SetPlugin(nullptr);
}

void WTCtrlValueDialog::CloseDialog()
{
    m_dialog->Cancel();
}

// The session adds values in lists, so the single request is wrapped in one and the first result
// is returned; this relies on the session giving a result for the request. Any flags value other
// than 0 becomes true.
int WTCtrlValueDialog::AddValue(const WTRequest& request, WTPluginConnection* plugin, int flags)
{
    return m_frame.GetSession().AddValues({request}, plugin, flags != 0).front();
}

int WTCtrlValueDialog::RemoveValue(const WTRequest& request, WTPluginConnection* plugin)
{
    return m_frame.GetSession().RemoveValue(request, plugin);
}

wxString WTCtrlValueDialog::GetRequestQuery() const
{
    return m_frame.GetSession().GetRequestList().BuildQuery();
}

int WTCtrlValueDialog::GetRequestValueCount() const
{
    return m_frame.GetSession().GetRequestList().GetValueCount();
}

int WTCtrlValueDialog::GetRequestBitCount() const
{
    return m_frame.GetSession().GetRequestList().GetBitCount();
}

std::vector<WTRequest> WTCtrlValueDialog::GetBlockRequests() const
{
    return m_frame.GetSession().GetRequestList().GetBlockRequests();
}

bool WTCtrlValueDialog::IsInteractive() const
{
    // Idle with an instrument, the catalogue is the instrument's as much as while measuring;
    // only a recording's values (viewed or being written) use the recorded layout.
    const int mode = m_frame.GetSession().GetMode();
    return mode == WTCtrlMode::kInteractive || mode == WTCtrlMode::kConfig;
}

// Returns a reference rather than a copy, so the caller reads the list it was given by the
// session's catalogue and must not keep it beyond the session.
const KMXValueEntryArray& WTCtrlValueDialog::GetValueList() const
{
    return m_frame.GetSession().GetValueCatalogue().GetValueList();
}

wxString WTCtrlValueDialog::GetPluginName(const WTPluginConnection& plugin) const
{
    return plugin.name;
}

int WTCtrlValueDialog::GetPluginMaximum(const WTPluginConnection& plugin) const
{
    return plugin.maxValues;
}

// Converts the plug-in's entries to plain requests in their stored order. The result is a separate
// vector, so later changes to the plug-in's entries do not show in it.
std::vector<WTRequest> WTCtrlValueDialog::GetPluginRequests(const WTPluginConnection& plugin) const
{
    std::vector<WTRequest> out;
    for (const WTPluginRequest& entry : plugin.requests.entries)
        out.push_back(entry.ToRequest());
    return out;
}

wxString WTCtrlValueDialog::DescribeState() const
{
    wxString state;
    state << "shown=" << (m_dialog->IsShown() ? 1 : 0) << "\n";
    state << "title=" << m_dialog->GetTitle() << "\n";
    // Without a plug-in the number is reported as 0, so the line is present in either case.
    state << "plugin=" << (m_dialog->GetPlugin() ? m_dialog->GetPlugin()->number : 0) << "\n";
    state << "status=" << m_dialog->GetStatusText() << "\n";
    state << "queue=" << m_dialog->GetQueueText() << "\n";
    state << "gauge=" << m_dialog->GetGauge()->GetValue() << "/" << m_dialog->GetGauge()->GetRange() << "\n";
    state << "page=" << m_dialog->GetNotebook()->GetSelection() << "\n";
    // The notebook's search pages are 0 and 1, which gives the keys "rows0" and "rows1".
    for (int page = 0; page < 2; ++page)
        state << "rows" << page << "=" << m_dialog->GetSearchBox(page)->GetList()->GetItemCount() << "\n";
    const WTRequestParamCtrl* param = m_dialog->GetParamCtrl();
    state << "param=" << param->GetValue().GetValue().GetName() << "\n";
    state << "fields=" << param->GetChannel() << " " << param->GetListMinimum() << " " << param->GetListMaximum()
          << "\n";
    for (const WTRequest& request : m_dialog->GetShownRequests())
        state << "row=" << request.GetName() << "\n";
    return state;
}

void WTCtrlValueDialog::RegisterTestCommands()
{
    if (!WTTestHooks::IsActive())
        return;
    WTTestHooks::AddCommand("valuedialog", [this](const wxString& line) { RunTestCommand(line); });
}

// "valuedialog <verb> ...": what a person does in the dialog, for the end-to-end tests.
//   state | search <page> <text> | select <page> <name> | activate <page> <name> |
//   choose <field> <number> | add | remove <row>[,<row>...] | close | screenshot <path>
void WTCtrlValueDialog::RunTestCommand(const wxString& line)
{
    // For "select 1 HIAM1" the verb is "select" and rest is "1 HIAM1"; the page lambda then takes
    // page 1, and the name looked up is "HIAM1".
    const wxString verb = line.BeforeFirst(' ');
    const wxString rest = line.AfterFirst(' ');
    auto page = [this, &rest]() -> WTKMXCommandSearchBox* {
        // Looks at the first character alone: text that does not start with "1", an empty rest
        // included, means page 0.
        return m_dialog->GetSearchBox(rest.StartsWith("1") ? 1 : 0);
    };
    // Compares the whole text of the first column, case included, and returns the first matching
    // row, or -1 when there is none.
    auto rowOf = [](wxListCtrl* list, const wxString& name) {
        for (long row = 0; row < list->GetItemCount(); ++row)
            if (list->GetItemText(row) == name)
                return row;
        return -1L;
    };
    auto click = [this](int id) {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(m_dialog->FindWindow(id));
        // ProcessEvent runs the handler before it returns, so the effect of the click is complete
        // when the test command ends.
        m_dialog->GetEventHandler()->ProcessEvent(event);
    };
    if (verb == "state") {
        WTTestHooks::Report("valuedialog", DescribeState());
    } else if (verb == "search") {
        // SetValue sends a text event as typing does, so the box's filter can react; ChangeValue
        // would send none.
        page()->GetSearchText()->SetValue(rest.AfterFirst(' '));
    } else if (verb == "select" || verb == "activate") {
        wxListCtrl* list = page()->GetList();
        const long row = rowOf(list, rest.AfterFirst(' '));
        if (row < 0)
            return;
        list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        if (verb == "activate") {
            // Selecting a row does not activate it, so the double-click is sent as an event of its
            // own carrying the row.
            wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
            event.SetEventObject(list);
            event.m_itemIndex = row;
            list->GetEventHandler()->ProcessEvent(event);
        }
    } else if (verb == "choose") {
        // The field's window is found by its name, the word from the command with "ctrl" appended;
        // an unknown field gives null and is ignored.
        auto* choice = dynamic_cast<wxChoice*>(m_dialog->GetParamCtrl()->FindWindow(rest.BeforeFirst(' ') + "ctrl"));
        if (choice)
            choice->SetStringSelection(rest.AfterFirst(' '));
    } else if (verb == "add") {
        click(WTKMXCommandDialog::kAddButton);
    } else if (verb == "remove") {
        WTRqListCtrl* list = m_dialog->GetSelectedList();
        // Clears the present selection first, so that the button removes the rows named in the
        // command and no others.
        for (long row = 0; row < list->GetItemCount(); ++row)
            list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        // All rows are selected before the one click, so the numbers refer to the list as it was
        // before anything is removed. With three rows, "0,2,7,x" selects rows 0 and 2: 7 is out of
        // range and "x" is not a number.
        for (const wxString& piece : wxSplit(rest, ',', '\0')) {
            long row = -1;
            if (piece.ToLong(&row) && row >= 0 && row < list->GetItemCount())
                list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
        click(WTKMXCommandDialog::kRemoveButton);
    } else if (verb == "close") {
        click(wxID_OK);
    } else if (verb == "screenshot") {
        WTTestHooks::SaveScreenshot(rest, m_dialog);
    }
}

} // namespace ovk
