#pragma once

#include <wx/datetime.h>
#include <wx/panel.h>

class wxDateEvent;
class wxSpinButton;
class wxSpinEvent;

namespace ovk {

class TimeTextCtrl;

// The time-of-day field with a spin button that steps the field under the caret, kept inside
// an optional lower and upper bound (an invalid date-time is an absent bound). Sends its
// parent a date-changed event at once on every change that is to be notified.
class TimeCtrl : public wxPanel
{
public:
    TimeCtrl(wxWindow* parent, wxWindowID id, const wxDateTime& value, const wxDateTime& lower,
             const wxDateTime& upper, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
             const wxValidator& validator = wxDefaultValidator, const wxString& name = "timectrl",
             int kind = 1);

    const wxDateTime& GetValue() const { return m_value; }
    void SetValue(const wxDateTime& value, bool notify);
    void SetRange(const wxDateTime& lower, const wxDateTime& upper);

    TimeTextCtrl* GetTextCtrl() const { return m_text; }

private:
    void Clamp();
    void OnTimeText(wxDateEvent& event);
    void OnSpinUp(wxSpinEvent& event);
    void OnSpinDown(wxSpinEvent& event);
    void Step(bool up);

    wxDateTime m_value;
    wxDateTime m_lower;
    wxDateTime m_upper;
    int m_kind;
    TimeTextCtrl* m_text = nullptr;
    wxSpinButton* m_spin = nullptr;
};

} // namespace ovk
