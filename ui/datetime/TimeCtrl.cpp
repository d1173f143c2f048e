#include "ui/datetime/TimeCtrl.h"

#include "ui/datetime/TimeTextCtrl.h"

#include <wx/dateevt.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>

namespace ovk {

TimeCtrl::TimeCtrl(wxWindow* parent, wxWindowID id, const wxDateTime& value, const wxDateTime& lower,
                   const wxDateTime& upper, const wxPoint& pos, const wxSize& size, long style,
                   const wxValidator& validator, const wxString& name, int kind)
    : wxPanel(parent, id, pos, size, style, name), m_value(value), m_lower(lower), m_upper(upper), m_kind(kind)
{
    SetValidator(validator);
    if (!m_value.IsValid())
        m_value = wxDateTime::Now();
    Clamp();
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_text = new TimeTextCtrl(this, wxID_ANY, m_value, kind, wxDefaultPosition, wxDefaultSize,
                              wxTE_NOHIDESEL, wxDefaultValidator, "timetextctrl");
    m_text->SetBounds(m_lower, m_upper);
    row->Add(m_text, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 1);
    m_spin = new wxSpinButton(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS,
                              "timespinbutton");
    // As tall as the text, but never below the toolkit's own minimum: a spin button squeezed
    // under it is measured at a size it cannot take, and GTK warns at every layout.
    const int textHeight = m_text->GetBestSize().GetHeight();
    if (textHeight > m_spin->GetBestSize().GetHeight())
        m_spin->SetMinSize(wxSize(wxDefaultCoord, textHeight));
    // The button's own count is of no interest; a wide range keeps it from stopping.
    m_spin->SetRange(-1000000, 1000000);
    m_spin->SetValue(0);
    row->Add(m_spin, 0, wxALIGN_CENTER_VERTICAL);
    SetSizerAndFit(row);

    // The text control hands its events straight to this panel.
    Bind(wxEVT_DATE_CHANGED, &TimeCtrl::OnTimeText, this, m_text->GetId());
    m_spin->Bind(wxEVT_SPIN_UP, &TimeCtrl::OnSpinUp, this);
    m_spin->Bind(wxEVT_SPIN_DOWN, &TimeCtrl::OnSpinDown, this);
}

void TimeCtrl::Clamp()
{
    if (m_lower.IsValid() && m_value.IsEarlierThan(m_lower))
        m_value = m_lower;
    if (m_upper.IsValid() && m_value.IsLaterThan(m_upper))
        m_value = m_upper;
}

void TimeCtrl::SetValue(const wxDateTime& value, bool notify)
{
    if (!value.IsValid())
        return;
    m_value = value;
    Clamp();
    m_text->SetTime(m_value, false);
    if (notify) {
        wxDateEvent event(this, m_value, wxEVT_DATE_CHANGED);
        if (wxWindow* parent = GetParent())
            parent->GetEventHandler()->ProcessEvent(event);
    }
}

void TimeCtrl::SetRange(const wxDateTime& lower, const wxDateTime& upper)
{
    m_lower = lower;
    m_upper = upper;
    m_text->SetBounds(m_lower, m_upper);
    // The text shows the clamped value at once: typing goes on from what it shows.
    const wxDateTime before = m_value;
    Clamp();
    if (m_value != before)
        m_text->SetTime(m_value, false);
}

void TimeCtrl::OnTimeText(wxDateEvent& event)
{
    // The text control's own event ends here; this control's event replaces it.
    SetValue(event.GetDate(), true);
}

void TimeCtrl::Step(bool up)
{
    const long p = m_text->GetEditPosition();
    const wxTimeSpan step = TimeTextCtrl::GetFieldStep(p);
    SetValue(up ? m_value + step : m_value - step, true);
    m_text->SelectField(p);
    // Back to the middle of its range, so that it never stops at an end. GTK reports that
    // change later as a click the other way, which would undo the step just made: a report
    // that lands on 0 is that one (a click always moves away from 0).
    m_spin->SetValue(0);
}

void TimeCtrl::OnSpinUp(wxSpinEvent& event)
{
    if (event.GetPosition() != 0)
        Step(true);
}

void TimeCtrl::OnSpinDown(wxSpinEvent& event)
{
    if (event.GetPosition() != 0)
        Step(false);
}

} // namespace ovk
