#pragma once

#include <wx/panel.h>

class wxChoice;

namespace ovk {

class RecordingTriggerList;

// The page "digital inputs triggers": a formula of up to six conditions on the digital inputs
// joined by AND or OR, built from the left (a choice is enabled once the one before it is
// filled, and clearing a choice clears everything to its right), added to the trigger program
// with a start or stop action.
class DigitalInputsPanel : public wxPanel
{
public:
    static constexpr int kConditions = 6;

    DigitalInputsPanel(RecordingTriggerList* triggers, wxWindow* parent, wxWindowID id = wxID_ANY,
                       const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                       long style = wxTAB_TRAVERSAL, const wxString& name = "digitalinputspanel");

private:
    void OnChoice(wxCommandEvent& event);
    void OnAddTrigger(wxCommandEvent& event);
    static void Clear(wxChoice* choice);

    RecordingTriggerList* m_triggers;
    wxChoice* m_conditions[kConditions] = {};
    wxChoice* m_operators[kConditions - 1] = {};
    wxChoice* m_action = nullptr;
};

} // namespace ovk
