#pragma once

#include "ui/datetime/AutoSizeTextCtrl.h"

#include <wx/datetime.h>

namespace ovk {

// A time of day edited in place: every typed digit overwrites the digit under the caret, so
// the text always stays a valid time ("%H:%M", "%H:%M:%S" or "%H:%M:%S:%l" by kind). Each
// change sends the parent a date-changed event at once (not queued) with the full date and
// time it carries.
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
    const wxDateTime& GetTime() const { return m_value; }
    int GetKind() const { return m_kind; }

    // One hour for caret positions 0 to 2, a minute for 3 to 5, a second for 6 to 8, a
    // millisecond above.
    static wxTimeSpan GetFieldStep(long p);
    // Selects the field of position p.
    void SelectField(long p);

    // The text's length at the end (5, 8 or 12).
    long GetEndPosition() const;

private:
    void OnChar(wxKeyEvent& event);
    bool IsAllowedDigit(long p, wxChar c) const;
    void SetFromText();
    void Notify();

    int m_kind;
    wxDateTime m_value;
};

} // namespace ovk
