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

    // Pasted text passes the same check as an opened file: a refused character keeps the
    // clipboard out and is reported to the parent with its position.
    void Paste() override;
};

} // namespace ovk
