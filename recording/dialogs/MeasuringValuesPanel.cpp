/*
 * Lets the user compare one measured value with a typed limit and adds the comparison to the
 * trigger list as a start or stop condition. SetValues supplies the values on offer; the position
 * in the value list is the index into m_requests, so the two have to stay in step. Picking a value
 * refills the list of indices, and typing a limit checks it at once. OnAddTrigger checks both
 * again, marks what is missing in yellow, and passes the button event to the parent only after a
 * trigger was added.
 */
#include "recording/dialogs/MeasuringValuesPanel.h"

#include "recording/dialogs/ChoiceWidth.h"
#include "recording/triggers/RecordingTriggerList.h"
#include "recording/triggers/WTValueWithUnit.h"
#include "ui/datetime/AutoSizeTextCtrl.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace ovk {

MeasuringValuesPanel::MeasuringValuesPanel(RecordingTriggerList* triggers, wxWindow* parent, wxWindowID id,
                                           const wxPoint& pos, const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name), m_triggers(triggers)
{
    const int d = AutoSizeTextCtrl::AverageCharWidth(*this);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, _("if")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_value = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(16 * d, wxDefaultCoord), 0, nullptr, 0,
                           wxDefaultValidator, "measuringvalue");
    m_listIndex = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(16 * d, wxDefaultCoord), 0, nullptr, 0,
                               wxDefaultValidator, "listindex");
    // Stays disabled until a value with a list range is chosen.
    m_listIndex->Disable();
    // The position plus one becomes the operator code in OnAddTrigger, so the order must not
    // change.
    wxArrayString ops;
    for (const char* op : {"<", "<=", "=", ">=", ">"})
        ops.push_back(op);
    m_operator = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(6 * d, wxDefaultCoord), ops, 0,
                              wxDefaultValidator, "comparisonoperator");
    m_operator->SetSelection(0);
    SetChoiceWidth(m_operator, 6 * d);
    m_triggerValue = new AutoSizeTextCtrl(8, this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                          wxDefaultValidator, "triggervalue");
    wxArrayString actions;
    actions.push_back(_("start recording"));
    actions.push_back(_("stop recording"));
    m_action = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(23 * d, wxDefaultCoord), actions, 0,
                            wxDefaultValidator, "measuringaction");
    m_action->SetSelection(0);
    SetChoiceWidth(m_action, 23 * d);
    auto* add = new wxButton(this, wxID_ANY, _("add trigger"), wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "addmeasuringvaluetrigger");
    for (wxWindow* w : std::initializer_list<wxWindow*>{m_value, m_listIndex, m_operator, m_triggerValue, m_action, add})
        row->Add(w, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    SetSizerAndFit(row);

    m_value->Bind(wxEVT_CHOICE, &MeasuringValuesPanel::OnValueChoice, this);
    m_triggerValue->Bind(wxEVT_TEXT, &MeasuringValuesPanel::OnTriggerValueText, this);
    add->Bind(wxEVT_BUTTON, &MeasuringValuesPanel::OnAddTrigger, this);
}

// Switching off paints the field white and does not restore the theme's colour. The refresh makes
// the new colours show at once.
void MeasuringValuesPanel::Highlight(wxWindow* window, bool on)
{
    // Our own background, so our own text colour too: the theme's text colour may be light.
    window->SetBackgroundColour(on ? wxColour(255, 255, 128) : wxColour(255, 255, 255));
    window->SetForegroundColour(*wxBLACK);
    window->Refresh();
}

// A negative lower bound marks a value without a list, which leaves the choice empty and disabled.
// Otherwise the numbers themselves are the entries: a range of 1 to 40 gives "1" to "40", so
// position 0 stands for 1.
void MeasuringValuesPanel::FillListIndices(const WTRequest& request)
{
    m_listIndex->Clear();
    if (request.GetMinList() < 0) {
        m_listIndex->Disable();
        return;
    }
    for (int i = request.GetMinList(); i <= request.GetMaxList(); ++i)
        m_listIndex->Append(wxString::Format("%i", i));
    m_listIndex->SetSelection(0);
    m_listIndex->Enable();
}

// Keeps its own copy of the requests and appends the names in the same order, which is what lets a
// position serve as an index.
void MeasuringValuesPanel::SetValues(const std::vector<WTRequest>& requests)
{
    m_requests = requests;
    m_value->Clear();
    for (const WTRequest& r : m_requests)
        m_value->Append(r.GetName());
    if (m_requests.empty())
        return;
    // Selecting from code sends no choice event, so the indices have to be filled here directly.
    m_value->SetSelection(0);
    FillListIndices(m_requests[0]);
}

void MeasuringValuesPanel::OnValueChoice(wxCommandEvent&)
{
    const int sel = m_value->GetSelection();
    // The sign is tested before the cast, as -1 for no selection would turn into a huge index.
    if (m_value->GetStringSelection().empty() || sel < 0 || static_cast<size_t>(sel) >= m_requests.size()) {
        Highlight(m_value, true);
        m_listIndex->Clear();
        m_listIndex->Disable();
        return;
    }
    Highlight(m_value, false);
    FillListIndices(m_requests[static_cast<size_t>(sel)]);
}

void MeasuringValuesPanel::OnTriggerValueText(wxCommandEvent&)
{
    // Runs on each change of the text, so the mark disappears as soon as the text can be parsed.
    Highlight(m_triggerValue, !WTValueWithUnit(m_triggerValue->GetValue()).IsValid());
}

void MeasuringValuesPanel::OnAddTrigger(wxCommandEvent& event)
{
    const int sel = m_value->GetSelection();
    const bool noValue =
        m_value->GetStringSelection().empty() || sel < 0 || static_cast<size_t>(sel) >= m_requests.size();
    // Marked here but returned on only after the limit has been checked, so one click shows both
    // problems.
    if (noValue)
        Highlight(m_value, true);
    // Parsed again because a field that was never edited has sent no text event and so carries no
    // mark yet.
    const WTValueWithUnit parsed(m_triggerValue->GetValue());
    if (!parsed.IsValid()) {
        Highlight(m_triggerValue, true);
        return;
    }
    if (noValue)
        return;
    const int actionSel = m_action->GetSelection();
    const int action = actionSel == 0 ? RecordStart : actionSel == 1 ? RecordStop : NoAction;
    const int opSel = m_operator->GetSelection();
    // "<" is 1 and ">" is 5; 0 stands for no selection.
    const int op = opSel >= 0 ? opSel + 1 : 0;
    // A copy, so that narrowing the range below leaves the stored request, and with it the list of
    // indices, complete.
    WTRequest request = m_requests[static_cast<size_t>(sel)];
    if (request.GetMinList() >= 0) {
        // The entry's text is read, not its position, because the list may start above 0. Choosing
        // "7" from 1 to 40 narrows the request to the range 7 to 7, so the trigger watches a
        // single element.
        long index = request.GetMinList();
        m_listIndex->GetStringSelection().ToLong(&index);
        request.SetRange(static_cast<int32_t>(index), static_cast<int32_t>(index));
    }
    m_triggers->AddMeasuringValueTrigger(request, op, parsed.GetValue(), action);
    // The parent gets its own copy of the event, owned by the queue, once this handler is done.
    if (wxWindow* parent = GetParent())
        wxQueueEvent(parent->GetEventHandler(), event.Clone());
}

} // namespace ovk
