#pragma once

#include <wx/stc/stc.h>

namespace ovk {

// Sent to the parent when a typed character was refused; the text is "Invalid char %c\n", the
// int 0 and the extra long the character. For refused inserted text (a paste, a drop) the int
// is one more than the position of the refused character in it and the text says which it is
// and where it would have stood in the script.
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

    // Pastes the clipboard over the selection, unless its text holds a refused character:
    // then nothing changes, the selection included, and the parent hears why.
    void Paste() override;

    // The script as it stands in a file or the instrument, past the check of inserted text.
    void SetScriptText(const wxString& text);

private:
    // Whatever else brings text in (paste by key, menu or middle button, drag and drop) passes
    // the same check as an opened file: text with a refused character is not inserted, and
    // the parent hears where the character stood.
    void OnModified(wxStyledTextEvent& event);
    // The control's own paste keys would first delete the selection and only then meet the
    // check of the inserted text; they paste through Paste() instead.
    void OnKeyDown(wxKeyEvent& event);
    void OnDrop(wxStyledTextEvent& event);
    // Posts the refusal of `text` to the parent and gives true when it holds a refused
    // character; `text` as the control would insert it at `position` (the control's).
    bool RefuseInsertion(const wxString& text, int position);

    bool m_trusted = false;
};

} // namespace ovk
