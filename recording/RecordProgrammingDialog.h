#pragma once

#include <wx/dialog.h>

namespace ovk {

class RecordingTriggerList;

// The dialog that programs the recording triggers. It edits the given trigger program in
// place; the button "Set KMX clock" hands the parent a date-changed event (the dialog's id,
// the dialog as its object, the computer's current local time), which the controller turns
// into the instrument's clock set.
class RecordProgrammingDialog : public wxDialog
{
public:
    RecordProgrammingDialog(RecordingTriggerList* triggers, wxWindow* parent, wxWindowID id,
                            const wxString& title, const wxPoint& pos = wxDefaultPosition,
                            const wxSize& size = wxDefaultSize,
                            long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);

    // Refreshes the pages, resets the trigger program and runs modally.
    int ShowModal() override;
    // True when the time source is the computer's clock.
    bool UsePcClock() const;
    // Sends the parent the clock-set request (the button does this).
    void RequestClockSet();

private:
    void OnSetClock(wxCommandEvent& event);

    RecordingTriggerList* m_triggers;
    class wxChoice* m_timeSource = nullptr;
    class wxStaticText* m_summary = nullptr;
};

} // namespace ovk
