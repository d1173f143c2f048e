/*
 * Lets the user choose measured values for one plug-in and passes each change to the owner, which
 * holds the actual requests. A row chosen on a search page fills the parameter control; adding
 * combines that entry with the control's channel and list range into a request. After a change
 * RefreshList copies the owner's requests into m_shown, which the right-hand list displays, and
 * updates the queue gauge and text. SetPlugin selects whose requests are shown and changed, so it
 * has to come before RunModal when values are to be edited.
 */
#include "ui/valuedialog/WTKMXCommandDialog.h"

#include "ui/valuedialog/WTKMXCommandSearchBox.h"
#include "appbase/modal/WTModal.h"
#include "ui/valuedialog/WTRequestParamCtrl.h"
#include "ui/valuedialog/WTRqListCtrl.h"
#include "appbase/modal/WTTestHooks.h"
#include "ui/valuedialog/WTValueDialogOwner.h"

#include <algorithm>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace ovk {

namespace {

// Result codes of the controller's add operation that the dialog tells apart.
constexpr int kAdded = 0;
// Codes other than these three leave the status line alone, unless a replaced value has to be put
// back.
constexpr int kAlreadyReceived = 7;
constexpr int kQueueFull = 14;

// The factor 100.0 makes this a floating-point division: a length of 128 against the range of 512
// gives 25.00%. The length is not clamped here, so the text can go above 100%.
wxString QueueText(int length, long values, long bits)
{
    return wxString::Format(_("Size of queue: %.2lf%%"), length * 100.0 / WTKMXCommandDialog::kQueueRange) +
           wxString::Format(_(" (%li values / %li bits)"), values, bits);
}

} // namespace

WTKMXCommandDialog::WTKMXCommandDialog(WTValueDialogOwner& owner, wxWindow* parent, wxWindowID id,
                                       const wxString& title, const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style), m_owner(owner)
{
    // m_plugin is still null, so this asks the owner for its block requests. The owner must be
    // able to answer that while the dialog is being constructed, and it has to outlive the dialog
    // because only a reference is kept.
    RefreshList(); // only the vector: the controls do not exist yet
    BuildWindow();
    SetIcon(wxArtProvider::GetIcon(wxART_EXECUTABLE_FILE, wxART_FRAME_ICON));
    // Runs after the layout is built and takes the place of the `size` argument.
    SetSize(800, 500);
}

// Members are destroyed before the base class destructor runs. Left to the base class, the child
// windows would go after m_shown, and the list would for a while point at a dead vector.
WTKMXCommandDialog::~WTKMXCommandDialog()
{
    // The request list shows this dialog's vector: it goes before the vector does.
    DestroyChildren();
}

void WTKMXCommandDialog::BuildWindow()
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
                              "panel");
    auto* main = new wxBoxSizer(wxVERTICAL);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);

    auto* left = new wxBoxSizer(wxVERTICAL);
    m_tabs = new wxNotebook(panel, wxID_ANY, wxDefaultPosition, wxSize(400, 200), 0, "tabs");
    m_prefixPage = new WTKMXCommandSearchBox(WTKMXCommandSearchBox::kPrefix, m_tabs);
    m_searchPage = new WTKMXCommandSearchBox(WTKMXCommandSearchBox::kSearch, m_tabs);
    m_tabs->AddPage(m_prefixPage, _("select values"), true);
    m_tabs->AddPage(m_searchPage, _("search"), false);
    left->Add(m_tabs, 2, wxEXPAND | wxALL, 5);
    m_param = new WTRequestParamCtrl(KMXValueEntry(), panel);
    left->Add(m_param, 0, wxEXPAND | wxALL, 5);
    left->Add(new wxButton(panel, kAddButton, _("Add value"), wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, "addbutton"),
              0, wxALL, 5);
    columns->Add(left, 3, wxEXPAND | wxALL, 5);

    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(new wxStaticText(panel, wxID_ANY, _("selected values")), 0, wxALL, 5);
    // The control gets the address of the member, so m_shown must be refilled in place and not
    // replaced by another vector.
    m_selected = new WTRqListCtrl(panel, wxID_ANY, &m_shown);
    right->Add(m_selected, 1, wxEXPAND | wxALL, 5);
    right->Add(new wxButton(panel, kRemoveButton, _("Remove value"), wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "removebutton"),
               0, wxALL, 5);
    columns->Add(right, 1, wxEXPAND | wxALL, 5);
    main->Add(columns, 2, wxEXPAND | wxALL, 5);

    // Without auto-resize the label keeps its laid-out width when the text changes from an empty
    // string to a long message.
    m_status = new wxStaticText(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE,
                                "statustext");
    main->Add(m_status, 0, wxEXPAND | wxALL, 5);
    m_queueText = new wxStaticText(panel, wxID_ANY, wxString::Format(_("Size of queue: %.2lf%%"), 0.0),
                                   wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE, "queuetext");
    main->Add(m_queueText, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    // The gauge range is the divisor used in QueueText, so bar and percentage agree up to a full
    // queue.
    m_gauge = new wxGauge(panel, wxID_ANY, kQueueRange, wxDefaultPosition, wxDefaultSize,
                          wxGA_HORIZONTAL | wxGA_SMOOTH, wxDefaultValidator, "queuegauge");
    main->Add(m_gauge, 0, wxEXPAND | wxALL, 5);
    main->Add(5, 5, 0, wxALL, 5);
    main->Add(new wxButton(panel, wxID_OK, _("Close"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                           "closebutton"),
              0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    panel->SetSizer(main);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    SetSizer(outer);

    // Bound last, so events sent while the controls are created cannot reach handlers that use
    // pointers not yet set. Command and list events travel up from child windows, which is why one
    // handler on the dialog serves both search pages and the selected list. The handlers then have
    // to find out who sent the event.
    Bind(wxEVT_BUTTON, &WTKMXCommandDialog::OnAddButton, this, kAddButton);
    Bind(wxEVT_BUTTON, &WTKMXCommandDialog::OnRemoveButton, this, kRemoveButton);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &WTKMXCommandDialog::OnListItemActivated, this);
    Bind(wxEVT_LIST_ITEM_SELECTED, &WTKMXCommandDialog::OnListItemSelected, this);
    Bind(wxEVT_TEXT, &WTKMXCommandDialog::OnSearchText, this);
}

// m_plugin is set first because RefreshList reads it to decide whose requests to show. The
// parameter control is emptied so that a value picked for the previous plug-in cannot be added to
// this one by accident. With a null plug-in the title stays as it was.
void WTKMXCommandDialog::SetPlugin(WTPluginConnection* plugin)
{
    m_plugin = plugin;
    m_param->SetValue(KMXValueEntry(), m_owner.IsInteractive());
    ReloadValueLists();
    RefreshList();
    SetStatus(wxString());
    // The name is the plug-in's own: a title is plain text.
    if (m_plugin)
        SetTitle(wxString::Format(_("Select values for plugin %s"), m_owner.GetPluginName(*m_plugin)));
}

// The searches are cleared and the lists reloaded before the check for a shown dialog, so a call
// that returns -1 still resets the pages and goes back to the first tab.
int WTKMXCommandDialog::RunModal()
{
    m_prefixPage->ClearSearch();
    m_searchPage->ClearSearch();
    ReloadValueLists();
    RefreshList();
    m_tabs->SetSelection(0);
    if (IsShown())
        return -1;
    // In-process tests answer the dialog through their handler; a real program under test
    // shows it, and the test drives it through the controller's commands.
    if (WTTestHooks::IsActive() && WTTestHooks::GetDirectory().empty())
        return WTShowModal(*this);
    return ShowModal();
}

// EndModal is valid only while a modal loop is running. A dialog shown without one is hidden
// instead, and a hidden dialog is left as it is.
void WTKMXCommandDialog::Cancel()
{
    if (IsModal())
        EndModal(wxID_CANCEL);
    else if (IsShown())
        Hide();
}

void WTKMXCommandDialog::ReloadValueLists()
{
    const bool interactive = m_owner.IsInteractive();
    m_prefixPage->SetValues(m_owner.GetValueList(), interactive);
    m_searchPage->SetValues(m_owner.GetValueList(), interactive);
}

void WTKMXCommandDialog::RefreshList()
{
    // This assignment invalidates references and pointers into m_shown, so code that walks its
    // rows must finish before calling here. Without a plug-in the controller's block requests are
    // shown.
    m_shown = m_plugin ? m_owner.GetPluginRequests(*m_plugin) : m_owner.GetBlockRequests();
    // These pointers are null during the first call from the constructor, where filling the vector
    // is all that can be done.
    if (!m_selected || !m_gauge || !m_queueText)
        return;
    m_selected->SetRequests(&m_shown);
    // A query of 600 characters sets the gauge to 512, while the text reads 117.19%.
    const int length = static_cast<int>(m_owner.GetRequestQuery().length());
    // A query can outgrow the line when the list was not built in the interactive mode (a
    // viewed recording's values): the gauge stays full, the text tells the real share.
    m_gauge->SetValue(std::clamp(length, 0, kQueueRange));
    m_queueText->SetLabelText(QueueText(length, m_owner.GetRequestValueCount(), m_owner.GetRequestBitCount()));
}

void WTKMXCommandDialog::SetStatus(const wxString& text)
{
    // Plain text: a value name with "&" or "<" shows as it is spelled.
    m_status->SetLabelText(text);
}

wxString WTKMXCommandDialog::GetStatusText() const
{
    // Undoes the ampersand escaping that SetLabelText applied, so the text comes back as it was
    // passed to SetStatus.
    return m_status->GetLabelText();
}

wxString WTKMXCommandDialog::GetQueueText() const
{
    return m_queueText->GetLabelText();
}

void WTKMXCommandDialog::OnAddButton(wxCommandEvent&)
{
    const KMXValueEntry entry = m_param->GetValue();
    // After SetPlugin, or a search without hits, the control holds a default entry. The name check
    // keeps such an entry from being sent as a request.
    if (!entry.GetValue().GetName().empty())
        OnAddValue(entry);
}

void WTKMXCommandDialog::OnRemoveButton(wxCommandEvent&)
{
    OnRemoveValue();
}

// The event's data is the index into the page's entries. If the sender's parent is not a search
// page, the first page is used. The result can be null, which both callers test, and it points
// into the page's list, so it must not be kept across a reload.
const KMXValueEntry* WTKMXCommandDialog::EntryOfEvent(const wxListEvent& event) const
{
    // The page that sent it holds the list its rows index; both pages load the same list.
    auto* list = dynamic_cast<wxWindow*>(event.GetEventObject());
    auto* page = list ? dynamic_cast<WTKMXCommandSearchBox*>(list->GetParent()) : nullptr;
    if (!page)
        page = m_prefixPage;
    return page->GetEntry(static_cast<size_t>(event.GetData()));
}

void WTKMXCommandDialog::OnListItemActivated(wxListEvent& event)
{
    // Rows of the search pages are recognised by the prefix of their text. An activation without
    // it is taken to come from the selected list, where it removes every selected row, not just
    // the activated one.
    if (event.GetText().StartsWith(WTKMXCommandSearchBox::kEventPrefix)) {
        if (const KMXValueEntry* entry = EntryOfEvent(event)) {
            const KMXValueEntry copy = *entry; // the pages reload while adding
            OnAddValue(copy);
        }
        return;
    }
    OnRemoveValue();
}

void WTKMXCommandDialog::OnListItemSelected(wxListEvent& event)
{
    // Selecting a row in the right-hand list changes nothing in the parameter control.
    if (!event.GetText().StartsWith(WTKMXCommandSearchBox::kEventPrefix))
        return;
    if (const KMXValueEntry* entry = EntryOfEvent(event))
        m_param->SetValue(*entry, m_owner.IsInteractive());
}

void WTKMXCommandDialog::OnSearchText(wxCommandEvent& event)
{
    event.Skip();
    // Text events of other controls below the dialog arrive here as well, so the sender is
    // compared with each page's search field. If that page lists nothing, the chosen value is
    // cleared, since the user can no longer see it.
    for (const WTKMXCommandSearchBox* page : {m_prefixPage, m_searchPage})
        if (event.GetEventObject() == page->GetSearchText() && page->GetList()->GetItemCount() == 0)
            m_param->SetValue(KMXValueEntry(), m_owner.IsInteractive());
}

// Builds the request, makes room if the plug-in is at its limit, asks the owner to add it and
// reports the outcome. Both the button and a row activation end here. Channel and range come from
// the parameter control and not from the entry.
void WTKMXCommandDialog::OnAddValue(const KMXValueEntry& entry)
{
    WTRequest request;
    request.SetFromValue(entry, m_param->GetChannel(), m_param->GetListMinimum(), m_param->GetListMaximum());
    WTRequest replaced;
    // A maximum of zero or less means no limit is applied, which is also the case without a
    // plug-in.
    const int maximum = m_plugin ? m_owner.GetPluginMaximum(*m_plugin) : 0;
    if (m_plugin && maximum > 0 &&
        m_owner.GetPluginRequests(*m_plugin).size() >= static_cast<size_t>(maximum)) {
        // A plug-in that takes a single value gets a swap instead of a refusal. The removed
        // request is kept in `replaced`, so it can be restored if the new one is turned down.
        if (maximum == 1) {
            replaced = RemoveRow(0);
            // The old value is still there: adding now would give the plug-in two.
            if (!replaced.IsValid())
                return;
        } else {
            WTMessageBox(wxString::Format(_("This plugin can receive at most %i measuring values. You must remove "
                                            "some other measuring values before adding this one."),
                                          maximum),
                         _("Message"), wxOK | wxCENTRE, this);
            SetStatus(wxString::Format(_("'%s' cannot be added, because the plugin already receives its maximum "
                                         "number of measuring values."),
                                       request.GetName()));
            return;
        }
    }
    // A range entered backwards is turned round: 7 to 3 becomes 3 to 7. AdvanceFields relies on
    // this order too.
    if (request.GetMaxList() < request.GetMinList())
        request.SetRange(request.GetMaxList(), request.GetMinList());

    if (m_plugin) {
        const int code = m_owner.AddValue(request, m_plugin, 0);
        if (code == kAdded) {
            // Overwrites the "removed" message that RemoveRow has just set, so the user reads one
            // message for the whole swap.
            if (maximum == 1 && replaced.IsValid())
                SetStatus(wxString::Format(_("'%s' replaced by '%s'"), replaced.GetName(), request.GetName()));
            else
                SetStatus(wxString::Format(_("'%s' added"), request.GetName()));
        } else if (code == kQueueFull) {
            WTMessageBox(_("No more values can be requested. You must remove some other measuring values before "
                           "adding this one."),
                         _("Message"), wxOK | wxCENTRE, this);
            SetStatus(wxString::Format(_("'%s' cannot be added, because the request queue is full."),
                                       request.GetName()));
        } else if (code == kAlreadyReceived) {
            SetStatus(wxString::Format(_("'%s' ignored, the plugin already receives this value"),
                                       request.GetName()));
        }
        // The new value was refused after the old one had gone: the plug-in gets its old one
        // back rather than nothing.
        if (code != kAdded && replaced.IsValid()) {
            // A failed restore takes priority over the earlier status text. After a successful
            // restore, the queue-full and already-received messages stay, and other codes get the
            // "is kept" message here.
            if (m_owner.AddValue(replaced, m_plugin, 0) != kAdded)
                SetStatus(wxString::Format(_("'%s' could not be added again."), replaced.GetName()));
            else if (code != kQueueFull && code != kAlreadyReceived)
                SetStatus(wxString::Format(_("'%s' could not be added; '%s' is kept."), request.GetName(),
                                           replaced.GetName()));
        }
    }
    // Reached after a refusal as well, and without a plug-in; the early returns above are what
    // skip it.
    AdvanceFields(request, entry.GetValue());
    RefreshList();
    m_selected->ScrollList(0, 32000);
}

// Prepares the fields for the next part of the same value. With a last index of 10, adding 3 to 3
// moves both fields to 4, while adding 1 to 4 proposes 5 to 10. Once the range reaches the end,
// the channel goes up by one instead, as long as it is below the suffix count; the range fields
// then stay as they are. At the last channel nothing changes.
void WTKMXCommandDialog::AdvanceFields(const WTRequest& request, const KMXMeasuringValue& value)
{
    if (request.GetMaxList() < value.GetListLast()) {
        const int next = request.GetMaxList() + 1;
        m_param->SetFieldValue("listmin", next);
        m_param->SetFieldValue("listmax", request.GetMinList() == request.GetMaxList() ? next : value.GetListLast());
    } else if (request.GetChannel() < value.GetSuffixCount()) {
        m_param->SetFieldValue("suffix", request.GetChannel() + 1);
    }
}

void WTKMXCommandDialog::OnRemoveValue()
{
    // Without a plug-in the list shows the controller's own values, which are not the user's
    // to remove.
    if (!m_plugin)
        return;
    // Each search continues after the previous row. The list and m_shown are refreshed after the
    // loop, so row numbers keep matching the vector while several rows are removed. Each row sets
    // the status, so the message of the last one remains.
    for (long row = m_selected->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = m_selected->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        // Guards the vector access in case the control reports a row beyond the requests held
        // here.
        if (static_cast<size_t>(row) >= m_shown.size())
            break;
        const WTRequest& request = m_shown[static_cast<size_t>(row)];
        if (m_owner.RemoveValue(request, m_plugin) == 0)
            SetStatus(wxString::Format(_("'%s' removed"), request.GetName()));
        else
            SetStatus(wxString::Format(_("error removing '%s'"), request.GetName()));
    }
    RefreshList();
}

WTRequest WTKMXCommandDialog::RemoveRow(size_t index)
{
    if (!m_plugin)
        return WTRequest();
    // Reads the owner's current requests and not m_shown, which may be older. The vector and the
    // request are copies, so the returned request stays usable after the owner has dropped its
    // own.
    const std::vector<WTRequest> received = m_owner.GetPluginRequests(*m_plugin);
    if (index >= received.size())
        return WTRequest();
    const WTRequest request = received[index];
    // Zero means success. On failure the caller receives an empty request and must check IsValid
    // before adding anything in its place.
    if (m_owner.RemoveValue(request, m_plugin) != 0) {
        SetStatus(wxString::Format(_("error removing '%s'"), request.GetName()));
        return WTRequest();
    }
    SetStatus(wxString::Format(_("'%s' removed"), request.GetName()));
    RefreshList();
    return request;
}

} // namespace ovk
