/*
 * Builds a small modal dialog that shows whether triggers are programmed, offers a choice of time
 * source and can ask the parent to set the clock. The summary is filled in by ShowModal rather
 * than the constructor, so it follows the trigger list at each showing. The list is borrowed and
 * may be null.
 */
#include "recording/RecordProgrammingDialog.h"

#include "recording/RecordingTriggerList.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dateevt.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace ovk {

RecordProgrammingDialog::RecordProgrammingDialog(RecordingTriggerList* triggers, wxWindow* parent,
                                                 wxWindowID id, const wxString& title,
                                                 const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style), m_triggers(triggers)
{
    auto* box = new wxBoxSizer(wxVERTICAL);
    m_summary = new wxStaticText(this, wxID_ANY, wxString());
    box->Add(m_summary, 0, wxALL | wxEXPAND, 10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, _("Time source")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    wxArrayString sources;
    sources.push_back(_("Instrument clock"));
    sources.push_back(_("Computer clock"));
    m_timeSource = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, sources, 0,
                                wxDefaultValidator, "timesource");
    m_timeSource->SetSelection(0);
    row->Add(m_timeSource, 1);
    box->Add(row, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    auto* clock = new wxButton(this, wxID_ANY, _("Set KMX clock"));
    box->Add(clock, 0, wxALL, 10);
    box->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 10);
    SetSizerAndFit(box);
    clock->Bind(wxEVT_BUTTON, &RecordProgrammingDialog::OnSetClock, this);
}

int RecordProgrammingDialog::ShowModal()
{
    if (m_triggers) {
        m_triggers->Reset();
        // Reset clears only the recording start, not the trigger count, so IsEmpty still describes
        // the loaded program. With a null list the summary stays blank.
        m_summary->SetLabel(m_triggers->IsEmpty() ? _("No recording triggers are programmed.")
                                                  : _("Recording triggers are programmed."));
    }
    Layout();
    return wxDialog::ShowModal();
}

bool RecordProgrammingDialog::UsePcClock() const
{
    // Depends on the order in which the constructor adds the sources: 0 is the instrument, 1 the
    // computer.
    return m_timeSource->GetSelection() == 1;
}

void RecordProgrammingDialog::RequestClockSet()
{
    if (wxWindow* parent = GetParent()) {
        wxDateEvent event(this, wxDateTime::Now(), wxEVT_DATE_CHANGED);
        event.SetId(GetId());
        // ProcessEvent runs the handlers before it returns, so the event can live on the stack.
        // Without a parent no request is sent.
        parent->GetEventHandler()->ProcessEvent(event);
    }
}

void RecordProgrammingDialog::OnSetClock(wxCommandEvent&)
{
    RequestClockSet();
}

} // namespace ovk
