#pragma once

#include <wx/datetime.h>
#include <wx/panel.h>

class wxDateEvent;
class wxDatePickerCtrl;

namespace ovk {

class TimeCtrl;

// A point in local time, to the millisecond, kept inside an optional lower and upper bound
// (an invalid date-time is an absent bound): a date picker beside a time-of-day field. Every
// change, by the user or by SetValue, queues a date-changed event (this control's id, this
// control, the combined value) for the parent. The children's own date-changed events travel
// on as well, so receivers look at the id.
class DateTimeCtrl : public wxPanel
{
public:
    DateTimeCtrl(wxWindow* parent, const wxDateTime& value, const wxDateTime& lower,
                 const wxDateTime& upper, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                 const wxString& name = "datetimectrl", int kind = 1);

    const wxDateTime& GetValue() const { return m_value; }
    const wxDateTime& GetRangeStart() const { return m_lower; }
    const wxDateTime& GetRangeEnd() const { return m_upper; }

    // -1, with nothing changed, for a value before an existing lower bound or after an
    // existing upper bound (or an invalid value); 0 when taken.
    int SetValue(const wxDateTime& value);
    // Stores the bounds, moves the value into them and hands them to both children.
    void SetRange(const wxDateTime& lower, const wxDateTime& upper);

    wxDatePickerCtrl* GetDatePicker() const { return m_date; }
    TimeCtrl* GetTimeCtrl() const { return m_time; }

private:
    void OnDateChanged(wxDateEvent& event);
    void ReadControls();
    void Clamp();
    void ShowValue();
    void SetPickerRange();

    wxDatePickerCtrl* m_date = nullptr;
    TimeCtrl* m_time = nullptr;
    wxDateTime m_value;
    wxDateTime m_lower;
    wxDateTime m_upper;
};

} // namespace ovk
