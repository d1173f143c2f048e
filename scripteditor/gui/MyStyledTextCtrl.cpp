#include "scripteditor/gui/MyStyledTextCtrl.h"

#include "scripteditor/ScriptText.h"

#include <wx/clipbrd.h>
#include <wx/dnd.h>
#include <wx/textbuf.h>

#include <algorithm>


namespace ovk {

wxDEFINE_EVENT(EVT_SCRIPT_INVALID_CHAR, wxCommandEvent);

MyStyledTextCtrl::MyStyledTextCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                   long style, const wxString& name)
    : wxStyledTextCtrl(parent, id, pos, size, style, name)
{
    Bind(wxEVT_CHAR, &MyStyledTextCtrl::OnChar, this);
    SetModEventMask(GetModEventMask() | wxSTC_MOD_INSERTCHECK);
    Bind(wxEVT_STC_MODIFIED, &MyStyledTextCtrl::OnModified, this);
    Bind(wxEVT_KEY_DOWN, &MyStyledTextCtrl::OnKeyDown, this);
    Bind(wxEVT_STC_DO_DROP, &MyStyledTextCtrl::OnDrop, this);
}

void MyStyledTextCtrl::OnChar(wxKeyEvent& event)
{
    const int c = event.GetUnicodeKey() != WXK_NONE ? static_cast<int>(event.GetUnicodeKey()) : event.GetKeyCode();
    // Enter, Tab, Backspace and the cursor keys are taken on key-down and keep their editing
    // function; what arrives here is a character to insert.
    if (c == WXK_RETURN || c == WXK_TAB || c == WXK_BACK || c == WXK_DELETE) {
        event.Skip();
        return;
    }
    if (c < 256 && ScriptText::IsTypedCharAllowed(c)) {
        event.Skip();
        return;
    }
    wxCommandEvent refused(EVT_SCRIPT_INVALID_CHAR, GetId());
    refused.SetEventObject(this);
    refused.SetString(wxString::Format("Invalid char %c\n", static_cast<wxChar>(c)));
    refused.SetExtraLong(c);
    if (GetParent())
        GetParent()->GetEventHandler()->AddPendingEvent(refused);
}

void MyStyledTextCtrl::SetScriptText(const wxString& text)
{
    m_trusted = true;
    SetText(text);
    m_trusted = false;
}

void MyStyledTextCtrl::Paste()
{
    wxString text;
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data))
            text = data.GetText();
        wxTheClipboard->Close();
    }
    // Checked as it would arrive: the control turns the clipboard's line ends into its own.
    if (GetPasteConvertEndings()) {
        const int eol = GetEOLMode();
        text = wxTextBuffer::Translate(text, eol == wxSTC_EOL_CRLF ? wxTextFileType_Dos
                                             : eol == wxSTC_EOL_CR ? wxTextFileType_Mac
                                                                   : wxTextFileType_Unix);
    }
    if (RefuseInsertion(text, GetSelectionStart()))
        return;
    wxStyledTextCtrl::Paste();
}

void MyStyledTextCtrl::OnKeyDown(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    const int modifiers = event.GetModifiers();
    if ((key == 'V' && modifiers == wxMOD_CONTROL) || (key == WXK_INSERT && modifiers == wxMOD_SHIFT)) {
        Paste();
        return;
    }
    event.Skip();
}

void MyStyledTextCtrl::OnDrop(wxStyledTextEvent& event)
{
    if (RefuseInsertion(event.GetDragText(), event.GetPosition()))
        event.SetDragResult(wxDragNone);
}

bool MyStyledTextCtrl::RefuseInsertion(const wxString& text, int position)
{
    const long invalid = ScriptText::FindInvalidChar(text);
    if (invalid < 0)
        return false;
    // The line and column are the script's, where the character would have stood: the user
    // looks for the place in the script, not inside the clipboard's text.
    const wxString before = GetTextRange(0, std::clamp(position, 0, GetLength()));
    wxCommandEvent refused(EVT_SCRIPT_INVALID_CHAR, GetId());
    refused.SetEventObject(this);
    refused.SetInt(static_cast<int>(invalid) + 1); // 0 marks a typed character
    refused.SetString(ScriptText::DescribeInvalidChar(before + text, static_cast<long>(before.length()) + invalid) + "\n");
    if (GetParent())
        GetParent()->GetEventHandler()->AddPendingEvent(refused);
    return true;
}

void MyStyledTextCtrl::OnModified(wxStyledTextEvent& event)
{
    event.Skip();
    if (m_trusted || (event.GetModificationType() & wxSTC_MOD_INSERTCHECK) == 0)
        return;
    // What reaches the text past Paste() and the drop (the primary selection under the middle
    // button, text inserted by code) is checked here.
    if (RefuseInsertion(event.GetText(), event.GetPosition()))
        ChangeInsertion(0, wxString());
}

} // namespace ovk
