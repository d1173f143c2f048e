/*
 * Lets the user build a formula on the digital inputs from alternating condition and operator
 * lists and hands it to the trigger list. The constructor creates the lists with just the first
 * one enabled, and OnChoice opens or clears the ones to the right as entries are picked. It knows
 * which list changed by the control's name, so the names are part of the logic. OnAddTrigger reads
 * the lists from the left up to the first gap, turns list positions into input numbers and levels,
 * and passes the button event on to the parent.
 */
#include "recording/dialogs/DigitalInputsPanel.h"

#include "recording/dialogs/ChoiceWidth.h"
#include "recording/triggers/RecordingTriggerList.h"
#include "ui/datetime/AutoSizeTextCtrl.h"
#include "appbase/modal/WTModal.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>

namespace ovk {

DigitalInputsPanel::DigitalInputsPanel(RecordingTriggerList* triggers, wxWindow* parent, wxWindowID id,
                                       const wxPoint& pos, const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name), m_triggers(triggers)
{
    const int d = AutoSizeTextCtrl::AverageCharWidth(*this);
    // The order matters, as OnAddTrigger decodes the position: 0 is blank, 1 is D1=0, 2 is D1=1, 3
    // is D2=0 and so on.
    wxArrayString conditions;
    conditions.push_back(wxString());
    for (int n = 1; n <= kConditions; ++n) {
        conditions.push_back(wxString::Format("D%d=0", n));
        conditions.push_back(wxString::Format("D%d=1", n));
    }
    // The position is passed on as the operator code: 1 for AND, 2 for OR.
    wxArrayString operators;
    operators.push_back(wxString());
    operators.push_back(_("AND"));
    operators.push_back(_("OR"));
    for (int k = 0; k < kConditions; ++k) {
        // OnChoice reads the index from the last character of the name, so it has to stay a single
        // digit. Creating the lists in reading order also sets the tab order.
        m_conditions[k] = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(9 * d, wxDefaultCoord), conditions,
                                       0, wxDefaultValidator, wxString::Format("digitalinput%d", k));
        SetChoiceWidth(m_conditions[k], 9 * d);
        m_conditions[k]->Enable(k == 0);
        m_conditions[k]->Bind(wxEVT_CHOICE, &DigitalInputsPanel::OnChoice, this);
        // There is one operator fewer than conditions, so the last condition has none after it.
        if (k < kConditions - 1) {
            m_operators[k] = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(8 * d, wxDefaultCoord), operators,
                                          0, wxDefaultValidator, wxString::Format("logicoperator%d", k));
            SetChoiceWidth(m_operators[k], 8 * d);
            m_operators[k]->Disable();
            m_operators[k]->Bind(wxEVT_CHOICE, &DigitalInputsPanel::OnChoice, this);
        }
    }
    wxArrayString actions;
    actions.push_back(_("start recording"));
    actions.push_back(_("stop recording"));
    m_action = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(23 * d, wxDefaultCoord), actions, 0,
                            wxDefaultValidator, "digitalaction");
    SetChoiceWidth(m_action, 23 * d);
    m_action->SetSelection(0);
    auto* add = new wxButton(this, wxID_ANY, _("add trigger"), wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "adddigitalinputtrigger");
    add->Bind(wxEVT_BUTTON, &DigitalInputsPanel::OnAddTrigger, this);

    auto* box = new wxBoxSizer(wxVERTICAL);
    box->AddSpacer(60);
    auto* first = new wxBoxSizer(wxHORIZONTAL);
    // The split into two rows is written out for six conditions, four in the first row and two in
    // the second, and has to change along with kConditions.
    for (int k = 0; k < 4; ++k) {
        first->Add(m_conditions[k], 0, wxALL, 5);
        if (k < 3)
            first->Add(m_operators[k], 0, wxALL, 5);
    }
    auto* second = new wxBoxSizer(wxHORIZONTAL);
    second->Add(m_operators[3], 0, wxALL, 5);
    second->Add(m_conditions[4], 0, wxALL, 5);
    second->Add(m_operators[4], 0, wxALL, 5);
    second->Add(m_conditions[5], 0, wxALL, 5);
    second->Add(m_action, 0, wxALL, 5);
    second->Add(add, 0, wxALL, 5);
    box->Add(first);
    box->Add(second);
    SetSizerAndFit(box);
}

// SetSelection sends no choice event, so OnChoice does not run for a cleared list and has to clear
// each list to the right itself.
void DigitalInputsPanel::Clear(wxChoice* choice)
{
    choice->Disable();
    choice->SetSelection(0);
}

void DigitalInputsPanel::OnChoice(wxCommandEvent& event)
{
    auto* choice = static_cast<wxChoice*>(event.GetEventObject());
    const wxString name = choice->GetName();
    const bool condition = name.StartsWith("digitalinput");
    const int n = static_cast<int>(name.Last().GetValue()) - '0';
    if (n < 0 || n >= kConditions)
        return;
    // Blanking operator 1 clears conditions 2 to 5 and operators 2 to 4. A blanked condition also
    // clears its own operator, while a blanked operator stays enabled so that it can be set again.
    if (choice->GetSelection() <= 0) {
        if (condition && n == kConditions - 1)
            return;
        if (condition)
            Clear(m_operators[n]);
        for (int i = n + 1; i < kConditions - 1; ++i) {
            Clear(m_conditions[i]);
            Clear(m_operators[i]);
        }
        // Handled outside the loop because there is no operator with this index.
        Clear(m_conditions[kConditions - 1]);
        return;
    }
    if (n < kConditions - 1) {
        if (condition)
            m_operators[n]->Enable();
        else
            m_conditions[n + 1]->Enable();
    }
}

void DigitalInputsPanel::OnAddTrigger(wxCommandEvent& event)
{
    // Undoes the order of the condition list: entry 3 gives input 2 and low, entry 4 gives input 2
    // and high.
    auto input = [](int entry) { return (entry + 1) / 2; };
    auto high = [](int entry) { return entry % 2 == 0; };
    const int first = m_conditions[0]->GetSelection();
    if (first <= 0) {
        WTMessageBox(_("invalid expression, no inputs selected"), _("Message"), wxOK, this);
        return;
    }
    // operators[i] joins inputs[i] and inputs[i + 1], so it stays one shorter than the other two.
    // D1=1 AND D3=0 gives inputs {1, 3}, values {true, false} and operators {1}.
    std::vector<int> inputs{input(first)};
    std::vector<bool> values{high(first)};
    std::vector<int> operators;
    for (int i = 0; i < kConditions - 1; ++i) {
        const int op = m_operators[i]->GetSelection();
        if (op <= 0)
            break;
        const int next = m_conditions[i + 1]->GetSelection();
        if (next <= 0)
            break; // a dangling operator is dropped
        operators.push_back(op);
        inputs.push_back(input(next));
        values.push_back(high(next));
    }
    const int sel = m_action->GetSelection();
    const int action = sel == 0 ? RecordStart : sel == 1 ? RecordStop : NoAction;
    m_triggers->AddDigitalInputsTrigger(inputs, values, operators, action);
    // The queue takes ownership of the clone, and the parent sees it after this handler has
    // returned, when the trigger has been added.
    if (wxWindow* parent = GetParent())
        wxQueueEvent(parent->GetEventHandler(), event.Clone());
}

} // namespace ovk
