#pragma once

#include <wx/datetime.h>
#include <wx/panel.h>

#include <atomic>

class wxCheckBox;
class wxDateEvent;
class wxRadioBox;

namespace ovk {

class AutoSizeTextCtrl;
class DateTimeCtrl;
class RecordingTriggerList;

// The page "start/stop time": a start time, and either a stop time or a duration from the
// start, each programmed into the trigger program the moment it is checked or changed; the
// clock the program compares with; the request to set the instrument's clock.
class StartStopPanel : public wxPanel
{
public:
    StartStopPanel(RecordingTriggerList* triggers, wxWindow* parent, wxWindowID id = wxID_ANY,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                   long style = wxTAB_TRAVERSAL, const wxString& name = "startstoppanel");

    // Start := now (whole seconds), stop := now plus one second; each is also its control's
    // lower bound from now on.
    void ResetTimes();
    // Programs the start and stop times the controls show, where their boxes are checked and
    // the program does not hold them yet. The controls report their changes queued, so a time
    // typed just before OK may not have been programmed when OK is pressed.
    void CommitTimes();
    // The start the page proposed when it was last shown: a start time meaning "at once".
    const wxDateTime& GetProposedStart() const { return m_proposedStart; }
    // Days, hours, minutes and seconds of the four fields (an empty field counts 0).
    wxTimeSpan GetDuration() const;
    // The time source "use PC clock" is selected. Read from any thread: the acquisition
    // thread asks at every cycle while this page stays a window of the GUI thread.
    bool UsePcClock() const { return m_pcClock.load(); }

private:
    void OnStartTimeCheck(wxCommandEvent& event);
    void OnStopTimeCheck(wxCommandEvent& event);
    void OnDurationCheck(wxCommandEvent& event);
    void OnStartTimeChanged(wxDateEvent& event);
    void OnStopTimeChanged(wxDateEvent& event);
    void OnDurationChanged(wxCommandEvent& event);
    void OnTimeSource(wxCommandEvent& event);
    void OnSetInstrumentTime(wxCommandEvent& event);
    void PostToParent(const wxEvent& event);
    void PostButtonClicked();
    void EnableDurationFields(bool enable);
    // The time the control shows becomes the action's time trigger, when `box` is checked.
    void ProgramTime(const wxCheckBox* box, const DateTimeCtrl* control, int action);

    RecordingTriggerList* m_triggers;
    DateTimeCtrl* m_start = nullptr;
    DateTimeCtrl* m_stop = nullptr;
    wxCheckBox* m_startCheck = nullptr;
    wxCheckBox* m_stopCheck = nullptr;
    wxCheckBox* m_durationCheck = nullptr;
    AutoSizeTextCtrl* m_durationFields[4] = {};
    wxRadioBox* m_timeSource = nullptr;
    wxTimeSpan m_lastDuration;
    wxDateTime m_proposedStart;
    std::atomic<bool> m_pcClock{false};
};

} // namespace ovk
