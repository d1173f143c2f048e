#include "ui/datetime/TimeTextCtrl.h"

#include <wx/dateevt.h>

namespace ovk {

namespace {

const char* Format(int kind)
{
    switch (kind) {
    case TimeTextCtrl::kMinutes:
        return "%H:%M";
    case TimeTextCtrl::kMilliseconds:
        return "%H:%M:%S:%l";
    default:
        return "%H:%M:%S";
    }
}

// The length of the shown text. Every digit here overwrites in place, so the limit only keeps
// pasted text out; GTK's entry also cuts text set by the program to it, so the millisecond
// form needs all of its twelve characters.
unsigned long MaxLength(int kind)
{
    return kind == TimeTextCtrl::kMinutes ? 5 : kind == TimeTextCtrl::kMilliseconds ? 12 : 8;
}

bool IsColon(long p)
{
    return p == 2 || p == 5 || p == 8;
}

} // namespace

TimeTextCtrl::TimeTextCtrl(wxWindow* parent, wxWindowID id, const wxDateTime& value, int kind,
                           const wxPoint& pos, const wxSize& size, long style,
                           const wxValidator& validator, const wxString& name)
    : AutoSizeTextCtrl(MaxLength(kind), parent, id, wxString(), pos, size, style, validator, name),
      m_kind(kind < kMinutes || kind > kMilliseconds ? kSeconds : kind),
      m_value(value.IsValid() ? value : wxDateTime::Now())
{
    ChangeValue(m_value.Format(Format(m_kind)));
    Bind(wxEVT_CHAR, &TimeTextCtrl::OnChar, this);
}

void TimeTextCtrl::SetTime(const wxDateTime& value, bool notify)
{
    if (!value.IsValid())
        return;
    const long caret = GetInsertionPoint();
    m_value = value;
    ChangeValue(m_value.Format(Format(m_kind)));
    SetInsertionPoint(std::min(caret, GetLastPosition()));
    if (notify)
        Notify();
}

void TimeTextCtrl::Notify()
{
    wxDateEvent event(this, m_value, wxEVT_DATE_CHANGED);
    if (wxWindow* parent = GetParent())
        parent->GetEventHandler()->ProcessEvent(event);
}

wxTimeSpan TimeTextCtrl::GetFieldStep(long p)
{
    if (p <= 2)
        return wxTimeSpan::Hour();
    if (p <= 5)
        return wxTimeSpan::Minute();
    if (p <= 8)
        return wxTimeSpan::Second();
    return wxTimeSpan::Milliseconds(1);
}

void TimeTextCtrl::SelectField(long p)
{
    if (p <= 2)
        SetSelection(0, 2);
    else if (p <= 5)
        SetSelection(3, 5);
    else if (p <= 8)
        SetSelection(6, 8);
    else
        SetSelection(9, 12);
}

long TimeTextCtrl::GetEndPosition() const
{
    return m_kind == kMinutes ? 5 : m_kind == kMilliseconds ? 12 : 8;
}

bool TimeTextCtrl::IsAllowedDigit(long p, wxChar c) const
{
    const wxString text = GetValue();
    const wxChar hourTens = text.length() > 0 ? static_cast<wxChar>(text[0]) : '0';
    if (c >= '0' && c <= '2')
        return true;
    if (c == '3')
        return p != 0;
    // The millisecond digits take every digit; the stored milliseconds are read back from
    // the text, so a typed millisecond stays.
    if (p >= 8)
        return m_kind == kMilliseconds && c >= '4' && c <= '9';
    if (c >= '4' && c <= '9' && p == 1 && (hourTens == '0' || hourTens == '1'))
        return true;
    if ((c == '4' || c == '5') && p > 1)
        return true;
    if (c >= '6' && c <= '9' && (p == 4 || p == 7))
        return true;
    return false;
}

void TimeTextCtrl::SetFromText()
{
    const wxString text = GetValue();
    wxDateTime t = m_value;
    wxString::const_iterator end;
    if (!t.ParseTime(text, &end))
        return;
    // The parser keeps the date; the milliseconds are ours to keep or read.
    t.SetMillisecond(m_value.GetMillisecond());
    if (m_kind == kMilliseconds && text.length() >= 12) {
        long ms = 0;
        if (text.Mid(9, 3).ToLong(&ms) && ms >= 0 && ms < 1000)
            t.SetMillisecond(static_cast<wxDateTime::wxDateTime_t>(ms));
    }
    SetTime(t, true);
}

void TimeTextCtrl::OnChar(wxKeyEvent& event)
{
    const long p = GetInsertionPoint();
    const int key = event.GetKeyCode();
    const wxChar c = event.GetUnicodeKey() != WXK_NONE ? static_cast<wxChar>(event.GetUnicodeKey()) : 0;

    if (c >= '0' && c <= '9' && IsAllowedDigit(p, c)) {
        wxString text = GetValue();
        // "2" over an hour of 24 or more would leave no valid time.
        if (p == 0 && c == '2' && text.length() > 1 && !(text[1] >= '0' && text[1] <= '3'))
            text[1] = '3';
        const long target = IsColon(p) ? p + 1 : p;
        if (target >= static_cast<long>(text.length()) || IsColon(target))
            return;
        text[static_cast<size_t>(target)] = c;
        ChangeValue(text);
        SetFromText();
        long caret = target + 1;
        if (caret == 2 || caret == 5)
            ++caret;
        SetInsertionPoint(std::min(caret, GetLastPosition()));
        return;
    }

    switch (key) {
    case WXK_TAB:
        SetInsertionPoint(std::min(p + 3, GetLastPosition()));
        break;
    case WXK_END:
        SetInsertionPoint(std::min(GetEndPosition(), GetLastPosition()));
        break;
    case WXK_HOME:
        SetInsertionPoint(0);
        break;
    case WXK_LEFT:
        SetInsertionPoint(std::max(0L, p - 1));
        break;
    case WXK_RIGHT:
        SetInsertionPoint(std::min(p + 1, GetLastPosition()));
        break;
    case WXK_UP:
        SetTime(m_value + GetFieldStep(p), true);
        SetInsertionPoint(p);
        break;
    case WXK_DOWN:
        SetTime(m_value - GetFieldStep(p), true);
        SetInsertionPoint(p);
        break;
    default:
        break; // Backspace, Delete and the rest change nothing
    }
}

} // namespace ovk
