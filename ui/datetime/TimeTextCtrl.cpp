#include "ui/datetime/TimeTextCtrl.h"

#include "ui/datetime/TimeTyping.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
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

} // namespace

TimeTextCtrl::TimeTextCtrl(wxWindow* parent, wxWindowID id, const wxDateTime& value, int kind,
                           const wxPoint& pos, const wxSize& size, long style,
                           const wxValidator& validator, const wxString& name)
    : AutoSizeTextCtrl(MaxLength(kind), parent, id, wxString(), pos, size, style, validator, name),
      m_kind(kind < kMinutes || kind > kMilliseconds ? kSeconds : kind),
      m_value(value.IsValid() ? value : wxDateTime::Now())
{
    ChangeValue(Shown());
    Bind(wxEVT_KEY_DOWN, &TimeTextCtrl::OnKeyDown, this);
    Bind(wxEVT_CHAR, &TimeTextCtrl::OnChar, this);
    Bind(wxEVT_TEXT, &TimeTextCtrl::OnText, this);
    Bind(wxEVT_TEXT_PASTE, &TimeTextCtrl::OnPaste, this);
    Bind(wxEVT_TEXT_CUT, &TimeTextCtrl::OnCut, this);
}

wxString TimeTextCtrl::Shown() const
{
    return m_value.Format(Format(m_kind));
}

void TimeTextCtrl::SetTime(const wxDateTime& value, bool notify)
{
    if (!value.IsValid())
        return;
    const long caret = GetInsertionPoint();
    m_value = value;
    ChangeValue(Shown());
    SetInsertionPoint(std::min(caret, GetLastPosition()));
    if (notify)
        Notify();
}

void TimeTextCtrl::SetBounds(const wxDateTime& lower, const wxDateTime& upper)
{
    m_lower = lower;
    m_upper = upper;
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

long TimeTextCtrl::GetEditPosition() const
{
    long from = 0, to = 0;
    GetSelection(&from, &to);
    return from < to ? from : GetInsertionPoint();
}

bool TimeTextCtrl::TakeText(const wxString& text, long caret)
{
    // Read by position: the text is ours, so its fields stand where the kind puts them.
    const size_t length = static_cast<size_t>(GetEndPosition());
    long hours = 0, minutes = 0, seconds = 0, millis = m_value.GetMillisecond();
    if (text.length() != length || !text.Mid(0, 2).ToLong(&hours) || !text.Mid(3, 2).ToLong(&minutes))
        return false;
    if (m_kind != kMinutes && !text.Mid(6, 2).ToLong(&seconds))
        return false;
    if (m_kind == kMilliseconds && !text.Mid(9, 3).ToLong(&millis))
        return false;
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 || millis < 0 ||
        millis > 999)
        return false;
    wxDateTime t = m_value;
    t.SetHour(static_cast<wxDateTime::wxDateTime_t>(hours))
        .SetMinute(static_cast<wxDateTime::wxDateTime_t>(minutes))
        .SetSecond(static_cast<wxDateTime::wxDateTime_t>(seconds))
        .SetMillisecond(static_cast<wxDateTime::wxDateTime_t>(millis));
    if (!t.IsValid() || (m_lower.IsValid() && t.IsEarlierThan(m_lower)) ||
        (m_upper.IsValid() && t.IsLaterThan(m_upper)))
        return false;
    SetTime(t, true);
    SetInsertionPoint(std::min(caret, GetLastPosition()));
    return true;
}

void TimeTextCtrl::TypeDigit(wxChar c)
{
    wxString text = Shown();
    long caret = GetEditPosition();
    if (TimeTyping::TypeDigit(text, m_kind, caret, c))
        TakeText(text, caret);
}

void TimeTextCtrl::PasteClipboard()
{
    wxString pasted;
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data))
            pasted = data.GetText();
        wxTheClipboard->Close();
    }
    wxString text = Shown();
    long caret = GetEditPosition();
    if (TimeTyping::TypeText(text, m_kind, caret, pasted))
        TakeText(text, caret);
}

bool TimeTextCtrl::TabToField(bool forward)
{
    const long last = (GetEndPosition() - 2) / 3;
    const long field = std::min(GetEditPosition() / 3, last);
    const long next = forward ? field + 1 : field - 1;
    if (next < 0 || next > last)
        return false;
    SetInsertionPoint(next * 3);
    return true;
}

namespace {

bool IsDigitKey(wxChar c)
{
    return c >= '0' && c <= '9';
}

// The character a key types with its modifiers, 0 for a key without one. GTK's key-down
// reports the key's character without Shift (on a layout whose digits need Shift, the French
// one, "à" for Shift+0); the key value it carries is the one typed.
wxChar TypedChar(const wxKeyEvent& event)
{
#ifdef __WXGTK__
    const wxUint32 keyval = event.GetRawKeyCode();
    if ((keyval >= 0x20 && keyval <= 0x7e) || (keyval >= 0xa0 && keyval <= 0xff))
        return static_cast<wxChar>(keyval); // these key values are their characters
    if (keyval >= 0xffb0 && keyval <= 0xffb9)
        return static_cast<wxChar>('0' + (keyval - 0xffb0)); // the keypad's digits
    if (keyval >= 0x1000000 && keyval <= 0x110ffff)
        return static_cast<wxChar>(keyval - 0x1000000); // a character by its number
    if (keyval >= 0xfd00)
        return 0; // the keys that type nothing: arrows, Tab, Return, the modifiers
#endif
    return event.GetUnicodeKey() != WXK_NONE ? static_cast<wxChar>(event.GetUnicodeKey()) : 0;
}

} // namespace

void TimeTextCtrl::OnKeyDown(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    const int modifiers = event.GetModifiers();
    const wxChar c = TypedChar(event);
    if (modifiers == wxMOD_CONTROL || modifiers == wxMOD_SHIFT) {
        const bool paste = modifiers == wxMOD_CONTROL ? key == 'V' : key == WXK_INSERT;
        const bool cut = modifiers == wxMOD_CONTROL ? key == 'X' : key == WXK_DELETE;
        if (paste) {
            PasteClipboard();
            return;
        }
        if (cut) {
            // Cutting would leave half a time: the selection is copied and stays.
            Copy();
            return;
        }
    }
    if ((modifiers & (wxMOD_CONTROL | wxMOD_ALT)) == 0 && c >= ' ') {
        // Every character is decided here, before the entry (which would first delete the
        // selection): a digit is typed, the rest changes nothing.
        if (IsDigitKey(c))
            TypeDigit(c);
        return;
    }
    event.Skip(); // keys without a character come to OnChar; Ctrl+A, Ctrl+C to the entry
}

void TimeTextCtrl::OnChar(wxKeyEvent& event)
{
    const long p = GetInsertionPoint();
    const int key = event.GetKeyCode();
    const wxChar c = event.GetUnicodeKey() != WXK_NONE ? static_cast<wxChar>(event.GetUnicodeKey()) : 0;
    long from = 0, to = 0;
    GetSelection(&from, &to);
    const bool selected = from < to;

    if (event.GetModifiers() == wxMOD_CONTROL && (key == WXK_CONTROL_A || key == WXK_CONTROL_C || key == WXK_INSERT)) {
        event.Skip(); // select all and copy change nothing
        return;
    }
    if (IsDigitKey(c) && (event.GetModifiers() & (wxMOD_CONTROL | wxMOD_ALT)) == 0) {
        TypeDigit(c);
        return;
    }

    switch (key) {
    case WXK_TAB:
        // Past the last field (the first, backwards) Tab leaves the control as in any other.
        if (event.GetModifiers() & (wxMOD_CONTROL | wxMOD_ALT) || !TabToField(!event.ShiftDown()))
            event.Skip();
        break;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    case WXK_ESCAPE:
        event.Skip(); // the dialog's default and cancel buttons
        break;
    case WXK_END:
        SetInsertionPoint(std::min(GetEndPosition(), GetLastPosition()));
        break;
    case WXK_HOME:
        SetInsertionPoint(0);
        break;
    case WXK_LEFT:
        SetInsertionPoint(selected ? from : std::max(0L, p - 1));
        break;
    case WXK_RIGHT:
        SetInsertionPoint(selected ? to : std::min(p + 1, GetLastPosition()));
        break;
    case WXK_UP:
    case WXK_DOWN: {
        const long at = GetEditPosition();
        const wxTimeSpan step = GetFieldStep(at);
        SetTime(key == WXK_UP ? m_value + step : m_value - step, true);
        SetInsertionPoint(at);
        break;
    }
    default:
        break; // Backspace, Delete and the rest change nothing
    }
}

void TimeTextCtrl::OnText(wxCommandEvent& event)
{
    event.Skip();
    // Only the entry itself changes the text with this event (ChangeValue sends none); put
    // the time back once the entry has finished its change.
    if (GetValue() != Shown())
        CallAfter([this] {
            if (GetValue() == Shown())
                return;
            const long caret = GetInsertionPoint();
            ChangeValue(Shown());
            SetInsertionPoint(std::min(caret, GetLastPosition()));
        });
}

void TimeTextCtrl::OnPaste(wxClipboardTextEvent&)
{
    PasteClipboard();
}

void TimeTextCtrl::OnCut(wxClipboardTextEvent&)
{
    Copy();
}

} // namespace ovk
