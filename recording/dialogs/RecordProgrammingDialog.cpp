/*
 * Builds a dialog of three pages around one shared trigger program and keeps a list of its
 * triggers in step with what the pages change. The pages write to the program themselves and then
 * queue a button or check-box event, which climbs to the dialog and makes it rebuild the list.
 * PrepareShow has to run before a showing, because it renews the times and the offered values. OK
 * commits the displayed times, refuses a stop that is not after the start, then asks about the
 * remaining warnings. OK, Abort and closing the window leave through Finish.
 */
#include "recording/dialogs/RecordProgrammingDialog.h"

#include "recording/dialogs/DigitalInputsPanel.h"
#include "recording/dialogs/MeasuringValuesPanel.h"
#include "recording/triggers/RecordingTriggerList.h"
#include "recording/dialogs/StartStopPanel.h"
#include "appbase/modal/WTModal.h"

#include <wx/button.h>
#include <wx/dateevt.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace ovk {

namespace {

wxString Shown(const wxDateTime& t)
{
    return t.Format("%Y-%m-%d %H:%M:%S");
}

// A stop time that does not lie after the start time: the recording would end in the cycle
// it starts, or, stop first, never be ended by it. The last start and stop time count, as in
// the program's own check.
wxString TimeOrderFault(const RecordingTriggerList& triggers)
{
    // Both begin invalid, so a program with just one of the two times, or neither, passes the
    // check below.
    wxDateTime start, stop;
    for (const TimeTrigger& t : triggers.GetTimeTriggers()) {
        if (t.GetAction() == RecordStart)
            start = t.GetTime();
        else if (t.GetAction() == RecordStop)
            stop = t.GetTime();
    }
    // Equal times are a fault too: start 10:00:00 with stop 10:00:00 gives the message, stop
    // 10:00:01 does not.
    if (!start.IsValid() || !stop.IsValid() || stop.IsLaterThan(start))
        return wxString();
    return wxString::Format(_("The stop time %s does not lie after the start time %s."), Shown(stop), Shown(start)) +
           "\n" + _("Please correct the start or the stop time.");
}

// Times already past by the computer's clock. A start at the moment the page proposed means
// "at once"; one before it passed before the dialog was even shown.
wxString PastTimes(const RecordingTriggerList& triggers, const wxDateTime& proposedStart, const wxDateTime& now)
{
    wxString messages;
    for (const TimeTrigger& t : triggers.GetTimeTriggers()) {
        // With a proposed start of 10:00:00, a start of 10:00:00 gives no message even if OK is
        // pressed at 10:05:00, while 09:59:59 does. A stop is measured against the present moment
        // instead.
        if (t.GetAction() == RecordStart && t.GetTime().IsEarlierThan(proposedStart))
            messages += wxString::Format(_("The start time %s has already passed: the recording starts at once."),
                                         Shown(t.GetTime())) +
                        "\n";
        else if (t.GetAction() == RecordStop && t.GetTime().IsEarlierThan(now))
            messages += wxString::Format(_("The stop time %s has already passed."), Shown(t.GetTime())) + "\n";
    }
    return messages;
}

} // namespace

// The dialog stores the trigger pointer and hands it to the three pages without taking ownership,
// so the program has to outlive the dialog.
RecordProgrammingDialog::RecordProgrammingDialog(RecordingTriggerList* triggers, wxWindow* parent, wxWindowID id,
                                                 const wxString& title, const wxPoint& pos, const wxSize& size,
                                                 long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name), m_triggers(triggers)
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(400, 500), wxTAB_TRAVERSAL, "panel");
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->AddSpacer(5);
    m_notebook = new wxNotebook(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "programmingtabs");
    m_startStop = new StartStopPanel(triggers, m_notebook);
    m_measuring = new MeasuringValuesPanel(triggers, m_notebook);
    m_digital = new DigitalInputsPanel(triggers, m_notebook);
    m_notebook->AddPage(m_startStop, _("start/stop time"), true);
    m_notebook->AddPage(m_measuring, _("measuring value triggers"));
    m_notebook->AddPage(m_digital, _("digital inputs triggers"));
    // Spare height is shared two to one between the pages and the trigger list.
    box->Add(m_notebook, 2, wxEXPAND | wxALL, 5);
    box->AddSpacer(10);
    box->Add(new wxStaticText(panel, wxID_ANY, _("List of programmed triggers")), 0, wxLEFT | wxRIGHT, 5);
    m_list = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE,
                           wxDefaultValidator, "programmedtriggers");
    box->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT, 5);
    m_remove = new wxButton(panel, wxID_ANY, _("remove selected trigger"), wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "removetrigger");
    // Nothing is selected yet; OnListSelect enables the button.
    m_remove->Disable();
    box->Add(m_remove, 0, wxALL, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(panel, wxID_OK, _("OK"));
    ok->SetToolTip(_("Confirm your programmed settings"));
    auto* abort = new wxButton(panel, wxID_CANCEL, _("Abort"));
    abort->SetToolTip(_("Leave without enabling the programming"));
    buttons->Add(ok, 0, wxALL, 5);
    buttons->Add(abort, 0, wxALL, 5);
    box->Add(buttons, 0, wxALIGN_RIGHT);
    panel->SetSizer(box);
    // At least its first size, wider when the pages need it.
    wxSize least = box->GetMinSize();
    // IncTo raises width and height separately: a minimum of 520 by 430 becomes 520 by 500.
    least.IncTo(wxSize(400, 500));
    panel->SetMinSize(least);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    SetSizerAndFit(outer);

    // The pages queue a button or check-box event after each change; the list follows.
    Bind(wxEVT_BUTTON, &RecordProgrammingDialog::OnAnyCommand, this);
    Bind(wxEVT_CHECKBOX, &RecordProgrammingDialog::OnAnyCommand, this);
    m_list->Bind(wxEVT_LISTBOX, &RecordProgrammingDialog::OnListSelect, this);
    m_remove->Bind(wxEVT_BUTTON, &RecordProgrammingDialog::OnRemoveTrigger, this);
    // OnOK does not skip its event, so wxDialog's own handling of wxID_OK cannot close the dialog
    // before the checks are done.
    ok->Bind(wxEVT_BUTTON, &RecordProgrammingDialog::OnOK, this);
    abort->Bind(wxEVT_BUTTON, &RecordProgrammingDialog::OnAbort, this);
    Bind(wxEVT_CLOSE_WINDOW, &RecordProgrammingDialog::OnClose, this);
    // Bound to the first page's id, so that a date event from another control is not taken for a
    // clock request.
    Bind(wxEVT_DATE_CHANGED, &RecordProgrammingDialog::OnPageDateChanged, this, m_startStop->GetId());
}

// SetRequestedValues has to be called before this, because the measuring page receives its choices
// from m_requested here.
void RecordProgrammingDialog::PrepareShow()
{
    RefreshTriggerList();
    m_startStop->ResetTimes();
    m_measuring->SetValues(m_requested);
    if (m_triggers)
        m_triggers->Reset();
}

int RecordProgrammingDialog::ShowModal()
{
    PrepareShow();
    return wxDialog::ShowModal();
}

// Forwards to an atomic flag in the page and reads no control, which is what lets other threads
// call it.
bool RecordProgrammingDialog::UsePcClock() const
{
    return m_startStop->UsePcClock();
}

void RecordProgrammingDialog::RefreshTriggerList()
{
    // Replacing the items drops the selection, so the remove button is disabled along with it.
    m_list->Set(m_triggers ? m_triggers->GetAllDescriptions() : wxArrayString());
    m_remove->Disable();
}

void RecordProgrammingDialog::RequestClockSet()
{
    if (wxWindow* parent = GetParent()) {
        // Sent under the dialog's id and processed at once, so the parent has handled it when this
        // returns. Without a parent nothing is sent.
        wxDateEvent event(this, wxDateTime::Now(), wxEVT_DATE_CHANGED);
        event.SetId(GetId());
        parent->GetEventHandler()->ProcessEvent(event);
    }
}

// The event is just a signal that a page has changed the program; the list is rebuilt in full
// whatever the sender was.
void RecordProgrammingDialog::OnAnyCommand(wxCommandEvent& event)
{
    RefreshTriggerList();
    event.Skip();
}

void RecordProgrammingDialog::OnListSelect(wxCommandEvent&)
{
    m_remove->Enable(m_list->GetSelection() != wxNOT_FOUND);
}

void RecordProgrammingDialog::OnRemoveTrigger(wxCommandEvent&)
{
    // The row number doubles as the trigger's index in the program. The list must therefore be
    // rebuilt after a removal, or later rows would name the wrong triggers.
    if (m_triggers)
        m_triggers->RemoveTrigger(m_list->GetSelection());
    RefreshTriggerList();
}

// EndModal is valid only inside a modal loop. A dialog shown without one is hidden instead, with
// the result kept as its return code.
void RecordProgrammingDialog::Finish(int result)
{
    if (IsModal()) {
        EndModal(result);
    } else {
        SetReturnCode(result);
        Hide();
    }
}

void RecordProgrammingDialog::OnOK(wxCommandEvent&)
{
    if (m_triggers == nullptr) {
        Finish(wxID_OK);
        return;
    }
    // Has to precede the checks, which read the program and not the controls.
    m_startStop->CommitTimes();
    RefreshTriggerList();
    // Told before anything is armed; the dialog stays open with everything as it was.
    const wxString fault = TimeOrderFault(*m_triggers);
    if (!fault.empty()) {
        WTMessageBox(fault, _("Program recording"), wxOK | wxICON_ERROR, this);
        return;
    }
    // Joined into one text, so the user answers a single question; an empty text means there is
    // nothing to ask.
    const wxString messages =
        m_triggers->Validate() + PastTimes(*m_triggers, m_startStop->GetProposedStart(), wxDateTime::Now());
    if (messages.empty()) {
        Finish(wxID_OK);
        return;
    }
    const int answer = WTMessageBox(messages + "\n" + _("Do you really want to continue?") + "\n", _("Warning"),
                                    wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this);
    // Any other answer leaves the dialog open for corrections.
    if (answer == wxYES)
        Finish(wxID_OK);
}

void RecordProgrammingDialog::OnAbort(wxCommandEvent&)
{
    Finish(wxID_CANCEL);
}

// Closing the window counts as Abort; outside a modal loop the dialog is hidden, not destroyed.
void RecordProgrammingDialog::OnClose(wxCloseEvent&)
{
    Finish(wxID_CANCEL);
}

// The page's event stops here and a new one goes out with the dialog's id and a fresh time.
void RecordProgrammingDialog::OnPageDateChanged(wxDateEvent&)
{
    RequestClockSet();
}

} // namespace ovk
