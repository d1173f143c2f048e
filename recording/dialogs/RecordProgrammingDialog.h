#pragma once

#include "core/WTRequest.h"

#include <wx/dialog.h>

#include <vector>

class wxButton;
class wxDateEvent;
class wxListBox;
class wxNotebook;

namespace ovk {

class DigitalInputsPanel;
class MeasuringValuesPanel;
class RecordingTriggerList;
class StartStopPanel;

// The dialog that programs the triggers of a recording on event. It edits the given trigger
// program in place: every change on its pages is in the program at once, and Abort does not
// undo it. "Set KMX time to PC time" hands the parent a date-changed event (the dialog's id,
// the dialog as its object, the computer's current local time), which the controller turns
// into the instrument's clock set.
class RecordProgrammingDialog : public wxDialog
{
public:
    RecordProgrammingDialog(RecordingTriggerList* triggers, wxWindow* parent, wxWindowID id,
                            const wxString& title, const wxPoint& pos = wxDefaultPosition,
                            const wxSize& size = wxDefaultSize,
                            long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER,
                            const wxString& name = "recordprogrammingdialog");

    // The measured values offered on the second page: the requests of the controller's
    // request blocks. Set before each showing.
    void SetRequestedValues(const std::vector<WTRequest>& requests) { m_requested = requests; }

    // Refreshes the list, resets the times and the offered values, arms the program, then
    // runs modally; wxID_OK or wxID_CANCEL.
    int ShowModal() override;
    // The part of ShowModal before the modal loop (tests drive the dialog without one).
    void PrepareShow();
    // The time source is the computer's clock. Any thread.
    bool UsePcClock() const;
    // List box := the program's descriptions.
    void RefreshTriggerList();
    // Sends the parent the clock-set request (the first page's button does this).
    void RequestClockSet();

    StartStopPanel* GetStartStopPanel() const { return m_startStop; }
    MeasuringValuesPanel* GetMeasuringValuesPanel() const { return m_measuring; }
    DigitalInputsPanel* GetDigitalInputsPanel() const { return m_digital; }

private:
    void OnAnyCommand(wxCommandEvent& event);
    void OnListSelect(wxCommandEvent& event);
    void OnRemoveTrigger(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnAbort(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnPageDateChanged(wxDateEvent& event);
    void Finish(int result);

    wxNotebook* m_notebook = nullptr;
    wxListBox* m_list = nullptr;
    RecordingTriggerList* m_triggers;
    wxButton* m_remove = nullptr;
    StartStopPanel* m_startStop = nullptr;
    MeasuringValuesPanel* m_measuring = nullptr;
    DigitalInputsPanel* m_digital = nullptr;
    std::vector<WTRequest> m_requested;
};

} // namespace ovk
