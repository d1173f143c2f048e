#pragma once

#include "ui/datetime/AutoSizeTextCtrl.h"

#include <wx/datetime.h>

class wxClipboardTextEvent;

namespace ovk {

// A time of day edited in place: every typed digit overwrites the digit under the caret, so
// the text always stays a valid time ("%H:%M", "%H:%M:%S" or "%H:%M:%S:%l" by kind). Each
// change sends the parent a date-changed event at once (not queued) with the full date and
// time it carries.
//
// The native entry never edits the text itself: it would delete a selection before a typed
// character reaches the control, and it refuses every character at its maximum length. So
// digits are taken as the key goes down; typed over a selection they go where the selection
// starts, pasted text is typed digit by digit, a cut only copies, and text that the entry
// changed by any other way (its menu, a drop) is put back.
//
// A digit or a paste whose time would leave the bounds is refused: the field keeps the time it
// shows. Moving the time to the bound instead would show a time nobody typed, and the bound is
// often not on the screen.
class TimeTextCtrl : public AutoSizeTextCtrl
{
public:
    enum Kind
    {
        kMinutes = 0,
        kSeconds = 1,
        kMilliseconds = 2,
    };

    TimeTextCtrl(wxWindow* parent, wxWindowID id, const wxDateTime& value, int kind,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                 long style = 0, const wxValidator& validator = wxDefaultValidator,
                 const wxString& name = "timetextctrl");

    void SetTime(const wxDateTime& value, bool notify);
    // The bounds typed times must keep to (an invalid date-time is an absent bound).
    void SetBounds(const wxDateTime& lower, const wxDateTime& upper);
    const wxDateTime& GetTime() const { return m_value; }
    int GetKind() const { return m_kind; }

    // One hour for caret positions 0 to 2, a minute for 3 to 5, a second for 6 to 8, a
    // millisecond above.
    static wxTimeSpan GetFieldStep(long p);
    // Selects the field of position p.
    void SelectField(long p);

    // The text's length at the end (5, 8 or 12).
    long GetEndPosition() const;
    // Where typing and stepping act: the start of the selection, or the caret without one.
    long GetEditPosition() const;

private:
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnText(wxCommandEvent& event);
    void OnPaste(wxClipboardTextEvent& event);
    void OnCut(wxClipboardTextEvent& event);
    void TypeDigit(wxChar c);
    void PasteClipboard();
    // Takes an edited text: the value is read from it, shown and notified; the caret goes to
    // `caret`. False (nothing changes) when the text is no time or its time lies outside the
    // bounds.
    bool TakeText(const wxString& text, long caret);
    // Tab and Shift+Tab go from field to field; false past the first or the last one.
    bool TabToField(bool forward);
    wxString Shown() const;
    void Notify();

    int m_kind;
    wxDateTime m_value;
    wxDateTime m_lower;
    wxDateTime m_upper;
};

} // namespace ovk
