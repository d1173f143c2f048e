/*
 * Takes a start time and either a stop time or a duration, and keeps the matching triggers in the
 * shared program while boxes and fields change. The check-box handlers add or remove a trigger at
 * once; changed times go through ProgramTime, which reads the control instead of the event. Stop
 * time and duration both program RecordStop, so checking one unchecks the other. After a change to
 * the program the panel queues an event to its parent, which lets the dialog rebuild its list. The
 * chosen clock is mirrored in an atomic flag for readers on other threads.
 */
#include "recording/dialogs/StartStopPanel.h"

#include "recording/triggers/RecordingTriggerList.h"
#include "ui/datetime/AutoSizeTextCtrl.h"
#include "ui/datetime/DateTimeCtrl.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dateevt.h>
#include <wx/intl.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/valtext.h>

#include <cstdlib>

namespace ovk {

namespace {

// Cuts to the whole second, so 10:00:00.750 becomes 10:00:00.
wxDateTime NowWholeSeconds()
{
    wxDateTime now = wxDateTime::Now();
    now.SetMillisecond(0);
    return now;
}

// Conversion stops at the first character that is not a digit, and empty text gives 0. The base is
// fixed at 10, so "08" is 8 and not a broken octal number.
long LeadingNumber(const wxString& text)
{
    return std::strtol(text.utf8_str(), nullptr, 10);
}

} // namespace

StartStopPanel::StartStopPanel(RecordingTriggerList* triggers, wxWindow* parent, wxWindowID id,
                               const wxPoint& pos, const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name), m_triggers(triggers)
{
    const wxDateTime now = NowWholeSeconds();
    // One second is the smallest whole-second distance at which the dialog accepts a stop after a
    // start.
    const wxDateTime later = now + wxTimeSpan::Second();
    m_proposedStart = now;
    auto* box = new wxBoxSizer(wxVERTICAL);

    auto* startRow = new wxBoxSizer(wxHORIZONTAL);
    m_startCheck = new wxCheckBox(this, wxID_ANY, _("Start time") + ":", wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "starttimecheck");
    m_start = new DateTimeCtrl(this, now, now, wxDefaultDateTime, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxTAB_TRAVERSAL, "startdatetimectrl", 1);
    m_start->Disable();
    startRow->Add(m_startCheck, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    startRow->Add(m_start, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    box->Add(startRow);

    auto* stopRow = new wxBoxSizer(wxHORIZONTAL);
    m_stopCheck = new wxCheckBox(this, wxID_ANY, _("Stop time") + ":", wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "stoptimecheck");
    m_stop = new DateTimeCtrl(this, later, later, wxDefaultDateTime, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL, "stopdatetimectrl", 1);
    m_stop->Disable();
    stopRow->Add(m_stopCheck, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    stopRow->Add(m_stop, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    box->Add(stopRow);

    auto* durationRow = new wxBoxSizer(wxHORIZONTAL);
    m_durationCheck = new wxCheckBox(this, wxID_ANY, _("Duration") + ":", wxDefaultPosition, wxDefaultSize, 0,
                                     wxDefaultValidator, "durationcheck");
    durationRow->Add(m_durationCheck, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // The order matters: GetDuration reads index 0 as days, 1 as hours, 2 as minutes and 3 as
    // seconds. The default texts make one second.
    const char* names[4] = {"durationdays", "durationhours", "durationminutes", "durationseconds"};
    const char* values[4] = {"0", "00", "00", "01"};
    const wxString labels[4] = {_("days"), _("hours"), _("minutes"), _("seconds")};
    for (int i = 0; i < 4; ++i) {
        // No shared text buffer behind the validators: the dialog's data transfer would write
        // its (empty) text into all four fields and program a duration of 0.
        wxTextValidator digits(wxFILTER_DIGITS);
        m_durationFields[i] = new AutoSizeTextCtrl(4, this, wxID_ANY, values[i], wxDefaultPosition, wxDefaultSize,
                                                   wxTE_RIGHT, digits, names[i]);
        m_durationFields[i]->Disable();
        durationRow->Add(m_durationFields[i], 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        durationRow->Add(new wxStaticText(this, wxID_ANY, labels[i]), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        m_durationFields[i]->Bind(wxEVT_TEXT, &StartStopPanel::OnDurationChanged, this);
    }
    box->Add(durationRow);
    box->AddSpacer(10);

    auto* sourceRow = new wxBoxSizer(wxHORIZONTAL);
    const wxString sources[2] = {_("use KMX clock"), _("use PC clock")};
    m_timeSource = new wxRadioBox(this, wxID_ANY, _("Choose time source"), wxDefaultPosition, wxDefaultSize, 2,
                                  sources, 2, wxRA_SPECIFY_ROWS, wxDefaultValidator, "timesource");
    // Agrees with the initial false of m_pcClock. Setting the selection in code sends no event, so
    // OnTimeSource does not run here.
    m_timeSource->SetSelection(0);
    sourceRow->Add(m_timeSource, 0, wxALL, 5);
    sourceRow->AddSpacer(100);
    auto* sync = new wxButton(this, wxID_ANY, _("Set KMX time to PC time"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "synctime");
    sourceRow->Add(sync, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    box->Add(sourceRow);
    box->AddSpacer(10);
    SetSizerAndFit(box);

    m_startCheck->Bind(wxEVT_CHECKBOX, &StartStopPanel::OnStartTimeCheck, this);
    m_stopCheck->Bind(wxEVT_CHECKBOX, &StartStopPanel::OnStopTimeCheck, this);
    m_durationCheck->Bind(wxEVT_CHECKBOX, &StartStopPanel::OnDurationCheck, this);
    // The date-time controls queue their own events to this panel.
    Bind(wxEVT_DATE_CHANGED, &StartStopPanel::OnStartTimeChanged, this, m_start->GetId());
    // Both controls report to this panel with the same event type; the ids tell start from stop.
    Bind(wxEVT_DATE_CHANGED, &StartStopPanel::OnStopTimeChanged, this, m_stop->GetId());
    m_timeSource->Bind(wxEVT_RADIOBOX, &StartStopPanel::OnTimeSource, this);
    sync->Bind(wxEVT_BUTTON, &StartStopPanel::OnSetInstrumentTime, this);
}

void StartStopPanel::ResetTimes()
{
    const wxDateTime now = NowWholeSeconds();
    // One clock reading serves the proposal and the start control, so an untouched start is not
    // earlier than the proposal and the dialog does not warn that it has passed.
    m_proposedStart = now;
    // The bounds move with the times: left at the panel's creation (the controller's start)
    // they would let a typed time jump to that long-gone moment, which the page never shows.
    m_start->SetRange(now, wxDefaultDateTime);
    m_stop->SetRange(now + wxTimeSpan::Second(), wxDefaultDateTime);
    // The ranges are set first, so the new values meet the new bounds and not the old ones.
    m_start->SetValue(now);
    m_stop->SetValue(now + wxTimeSpan::Second());
}

wxTimeSpan StartStopPanel::GetDuration() const
{
    const long days = LeadingNumber(m_durationFields[0]->GetValue());
    const long hours = LeadingNumber(m_durationFields[1]->GetValue());
    const long minutes = LeadingNumber(m_durationFields[2]->GetValue());
    const long seconds = LeadingNumber(m_durationFields[3]->GetValue());
    // Fields of 1, 02, 30 and 05 give 26 hours, 30 minutes and 5 seconds. Larger numbers simply
    // add up: 90 minutes count as an hour and a half.
    return wxTimeSpan::Hours(days * 24 + hours) + wxTimeSpan::Minutes(minutes) + wxTimeSpan::Seconds(seconds);
}

// Queued, not processed at once, so the parent's handler runs after the current one has finished
// with the program. The queue takes ownership of the clone, and the caller's event may go out of
// scope.
void StartStopPanel::PostToParent(const wxEvent& event)
{
    if (wxWindow* parent = GetParent())
        wxQueueEvent(parent->GetEventHandler(), event.Clone());
}

// Stands for "the program has changed"; the dialog's handler does not look at the id 0.
void StartStopPanel::PostButtonClicked()
{
    PostToParent(wxCommandEvent(wxEVT_BUTTON, 0));
}

void StartStopPanel::EnableDurationFields(bool enable)
{
    for (AutoSizeTextCtrl* field : m_durationFields)
        field->Enable(enable);
}

void StartStopPanel::OnStartTimeCheck(wxCommandEvent& event)
{
    const bool checked = m_startCheck->GetValue();
    if (checked)
        m_triggers->AddTimeTrigger(m_start->GetValue(), RecordStart);
    else
        m_triggers->RemoveTimeTriggerForAction(RecordStart);
    // The control can be edited only while its time is programmed.
    m_start->Enable(checked);
    // A queued copy refreshes the dialog's list once the trigger is in place.
    PostToParent(event);
}

void StartStopPanel::ProgramTime(const wxCheckBox* box, const DateTimeCtrl* control, int action)
{
    if (!box->GetValue())
        return;
    // What the control shows now, not what the queued report carried: reports of the digits
    // typed before the last one come after it (and after OK), and must not program them.
    const wxDateTime shown = control->GetValue();
    // Leaves an unchanged time alone. The reports queued while 12:34:56 is typed may all find that
    // final value: the first one programs it and the others end here.
    for (const TimeTrigger& t : m_triggers->GetTimeTriggers())
        if (t.GetAction() == action && t.GetTime() == shown)
            return;
    // Removing by action first keeps the old time from staying beside the new one.
    m_triggers->RemoveTimeTriggerForAction(action);
    m_triggers->AddTimeTrigger(shown, action);
}

void StartStopPanel::CommitTimes()
{
    // Unchecked boxes are passed over in ProgramTime, so a stop time that a duration has replaced
    // is not brought back.
    ProgramTime(m_startCheck, m_start, RecordStart);
    ProgramTime(m_stopCheck, m_stop, RecordStop);
}

void StartStopPanel::OnStartTimeChanged(wxDateEvent&)
{
    // Tested here as well as in ProgramTime, so that an unchecked box does not cause a list
    // refresh either.
    if (!m_startCheck->GetValue())
        return;
    ProgramTime(m_startCheck, m_start, RecordStart);
    PostButtonClicked();
}

void StartStopPanel::OnStopTimeChanged(wxDateEvent&)
{
    if (!m_stopCheck->GetValue())
        return;
    ProgramTime(m_stopCheck, m_stop, RecordStop);
    PostButtonClicked();
}

void StartStopPanel::OnStopTimeCheck(wxCommandEvent& event)
{
    const bool checked = m_stopCheck->GetValue();
    m_stop->Enable(checked);
    if (checked) {
        // SetValue on a check box sends no event, so OnDurationCheck does not run and its clean-up
        // is done by hand here.
        m_durationCheck->SetValue(false);
        EnableDurationFields(false);
        // Durations are removed by value, unlike times, which are removed by action. The fields
        // still hold the duration that was programmed.
        m_triggers->RemoveDurationTrigger(GetDuration(), RecordStop);
        m_triggers->AddTimeTrigger(m_stop->GetValue(), RecordStop);
    } else {
        m_triggers->RemoveTimeTriggerForAction(RecordStop);
    }
    PostToParent(event);
}

void StartStopPanel::OnDurationCheck(wxCommandEvent& event)
{
    const bool checked = m_durationCheck->GetValue();
    EnableDurationFields(checked);
    if (checked) {
        // The counterpart of OnStopTimeCheck: unchecking by code sends no event, so the control
        // and the trigger are dealt with here.
        m_stopCheck->SetValue(false);
        m_stop->Disable();
        // Keeps the programmed value, because a later text event arrives when the fields already
        // show the new one.
        m_lastDuration = GetDuration();
        m_triggers->RemoveTimeTriggerForAction(RecordStop);
        m_triggers->AddDurationTrigger(GetDuration(), RecordStop);
    } else {
        m_triggers->RemoveDurationTrigger(GetDuration(), RecordStop);
    }
    PostToParent(event);
}

void StartStopPanel::OnDurationChanged(wxCommandEvent&)
{
    // Only a checked duration is a programmed stop; text set while it is unchecked is not.
    if (!m_durationCheck->GetValue())
        return;
    // If the seconds go from 01 to 10, this removes the trigger of 1 second and the next lines add
    // one of 10 seconds. Asking GetDuration for the old value would already give 10 and leave the
    // first trigger behind.
    m_triggers->RemoveDurationTrigger(m_lastDuration, RecordStop);
    m_lastDuration = GetDuration();
    m_triggers->AddDurationTrigger(m_lastDuration, RecordStop);
    PostButtonClicked();
}

void StartStopPanel::OnTimeSource(wxCommandEvent&)
{
    // Index 1 is "use PC clock". The GUI thread copies the choice here so that UsePcClock needs no
    // access to the radio box.
    m_pcClock = m_timeSource->GetSelection() == 1;
}

// Goes out under the panel's own id, which the dialog listens for and answers with
// RequestClockSet. It is processed at once, so events waiting in the queue do not delay it.
void StartStopPanel::OnSetInstrumentTime(wxCommandEvent&)
{
    wxDateEvent event(this, wxDateTime::Now(), wxEVT_DATE_CHANGED);
    event.SetId(GetId());
    if (wxWindow* parent = GetParent())
        parent->GetEventHandler()->ProcessEvent(event);
}

} // namespace ovk
