/*
 * Joins a date picker and a time field into one bounded value, held in m_value. A change in either
 * child arrives in OnDateChanged, which updates m_value, refreshes the other child and queues an
 * event for the parent. SetValue takes the same route by letting the time control notify.
 */
#include "ui/datetime/DateTimeCtrl.h"

#include "ui/datetime/TimeCtrl.h"

#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/sizer.h>

namespace ovk {

DateTimeCtrl::DateTimeCtrl(wxWindow* parent, const wxDateTime& value, const wxDateTime& lower,
                           const wxDateTime& upper, wxWindowID id, const wxPoint& pos, const wxSize& size,
                           long style, const wxString& name, int kind)
    : wxPanel(parent, id, pos, size, style, name), m_value(value), m_lower(lower), m_upper(upper)
{
    if (!m_value.IsValid())
        m_value = wxDateTime::Now();
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_date = new wxDatePickerCtrl(this, wxID_ANY, m_value, wxDefaultPosition, wxDefaultSize,
                                  wxDP_DEFAULT | wxDP_SHOWCENTURY, wxDefaultValidator, "datectrl");
    // Only the lower bound at first: a date after the upper bound snaps back through Clamp.
    // The picker compares whole dates, so it gets the bound's day.
    if (m_lower.IsValid())
        m_date->SetRange(m_lower.GetDateOnly(), wxDefaultDateTime);
    row->Add(m_date, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_time = new TimeCtrl(this, wxID_ANY, m_value, m_lower, m_upper, wxDefaultPosition, wxDefaultSize,
                          wxTAB_TRAVERSAL, wxDefaultValidator, "timectrl", kind);
    row->Add(m_time, 0, wxALIGN_CENTER_VERTICAL);
    SetSizerAndFit(row);

    // The picker's event rises to this panel; the time control hands its own straight here.
    Bind(wxEVT_DATE_CHANGED, &DateTimeCtrl::OnDateChanged, this, m_date->GetId());
    Bind(wxEVT_DATE_CHANGED, &DateTimeCtrl::OnDateChanged, this, m_time->GetId());
}

// The bounds themselves are accepted. The time control's event runs OnDateChanged before this
// returns, while the parent's event is only queued and arrives later.
int DateTimeCtrl::SetValue(const wxDateTime& value)
{
    if (!value.IsValid())
        return -1;
    if ((m_lower.IsValid() && value.IsEarlierThan(m_lower)) || (m_upper.IsValid() && value.IsLaterThan(m_upper)))
        return -1;
    m_value = value;
    m_date->SetValue(m_value.GetDateOnly());
    // Through the time control, so that a value set by the program reports like a user edit.
    m_time->SetValue(m_value, true);
    return 0;
}

void DateTimeCtrl::SetRange(const wxDateTime& lower, const wxDateTime& upper)
{
    m_lower = lower;
    m_upper = upper;
    Clamp();
    SetPickerRange();
    // Clamp may have shown the new value while the time control still held its old bounds and cut
    // it to those; this call clamps it again to the new ones.
    m_time->SetRange(m_lower, m_upper);
}

void DateTimeCtrl::SetPickerRange()
{
    m_date->SetRange(m_lower.IsValid() ? m_lower.GetDateOnly() : wxDefaultDateTime,
                     m_upper.IsValid() ? m_upper.GetDateOnly() : wxDefaultDateTime);
}

// Day, month and year come from the picker, the rest from the time field: 5 March and 14:30:15
// give 5 March 14:30:15. If either is invalid, m_value stays as it is.
void DateTimeCtrl::ReadControls()
{
    const wxDateTime date = m_date->GetValue();
    const wxDateTime time = m_time->GetValue();
    if (!date.IsValid() || !time.IsValid())
        return;
    m_value = wxDateTime(date.GetDay(), date.GetMonth(), date.GetYear(), time.GetHour(), time.GetMinute(),
                         time.GetSecond(), time.GetMillisecond());
}

void DateTimeCtrl::ShowValue()
{
    m_date->SetValue(m_value.GetDateOnly());
    // Without notification, or the change would come back through OnDateChanged.
    m_time->SetValue(m_value, false);
}

// Catches what whole-day limits cannot: with a lower bound of 1 May 08:30, picking 1 May at 07:00
// gives 08:30. If the bounds are crossed, the upper one wins.
void DateTimeCtrl::Clamp()
{
    if (m_lower.IsValid() && m_value.IsEarlierThan(m_lower)) {
        m_value = m_lower;
        ShowValue();
    }
    if (m_upper.IsValid() && m_value.IsLaterThan(m_upper)) {
        m_value = m_upper;
        ShowValue();
    }
}

void DateTimeCtrl::OnDateChanged(wxDateEvent& event)
{
    if (event.GetDate().IsValid()) {
        m_value = event.GetDate();
        if (event.GetEventObject() == m_date) {
            // The picker's event carries no time of day, so the value is put together again from
            // both children.
            ReadControls();
            Clamp();
            m_time->SetValue(m_value, false);
        } else {
            // A time step past midnight changes the day, so the picker must follow.
            m_date->SetValue(m_value.GetDateOnly());
        }
        auto* changed = new wxDateEvent(this, m_value, wxEVT_DATE_CHANGED);
        // wxQueueEvent takes ownership of the event; without a parent it has to be deleted here.
        if (wxWindow* parent = GetParent())
            wxQueueEvent(parent->GetEventHandler(), changed);
        else
            delete changed;
    }
    event.Skip();
}

} // namespace ovk
