#pragma once

#include <wx/stc/stc.h>

namespace ovk {

// Sent to the parent when a typed character was refused; the text is "Invalid char %c\n".
wxDECLARE_EVENT(EVT_SCRIPT_INVALID_CHAR, wxCommandEvent);

// The script control: every typed character the instrument's script language cannot hold is
// refused before it reaches the text. The editing keys keep their function.
class MyStyledTextCtrl : public wxStyledTextCtrl
{
public:
    MyStyledTextCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize, long style = 0,
                     const wxString& name = "stcwindow");

    virtual void OnChar(wxKeyEvent& event);

    // The script as it stands in a file or the instrument, past the check of inserted text.
    void SetScriptText(const wxString& text);

private:
    // Whatever else brings text in (paste by key, menu or middle button, drag and drop) passes
    // the same check as an opened file: text with a refused character is not inserted, and
    // the parent hears where the character stood.
    void OnModified(wxStyledTextEvent& event);

    bool m_trusted = false;
};

} // namespace ovk
