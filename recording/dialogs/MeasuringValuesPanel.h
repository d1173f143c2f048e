#pragma once

#include "core/WTRequest.h"

#include <wx/panel.h>

#include <vector>

class wxChoice;

namespace ovk {

class AutoSizeTextCtrl;
class RecordingTriggerList;

// The page "measuring value triggers": one of the values the controller requests now (for a
// list value one element of it), a comparison, a threshold typed with an optional SI prefix
// and unit, and an action, added to the trigger program as a measured-value trigger.
class MeasuringValuesPanel : public wxPanel
{
public:
    MeasuringValuesPanel(RecordingTriggerList* triggers, wxWindow* parent, wxWindowID id = wxID_ANY,
                         const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                         long style = wxTAB_TRAVERSAL, const wxString& name = "measuringvaluespanel");

    // The requests of the controller's request list, one per block, in order.
    void SetValues(const std::vector<WTRequest>& requests);

private:
    void OnValueChoice(wxCommandEvent& event);
    void OnTriggerValueText(wxCommandEvent& event);
    void OnAddTrigger(wxCommandEvent& event);
    void FillListIndices(const WTRequest& request);
    static void Highlight(wxWindow* window, bool on);

    wxChoice* m_value = nullptr;
    wxChoice* m_listIndex = nullptr;
    std::vector<WTRequest> m_requests;
    RecordingTriggerList* m_triggers;
    wxChoice* m_operator = nullptr;
    AutoSizeTextCtrl* m_triggerValue = nullptr;
    wxChoice* m_action = nullptr;
};

} // namespace ovk
