#include "scripteditor/gui/MyStyledTextCtrl.h"

#include "scripteditor/ScriptText.h"


namespace ovk {

wxDEFINE_EVENT(EVT_SCRIPT_INVALID_CHAR, wxCommandEvent);

MyStyledTextCtrl::MyStyledTextCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                   long style, const wxString& name)
    : wxStyledTextCtrl(parent, id, pos, size, style, name)
{
    Bind(wxEVT_CHAR, &MyStyledTextCtrl::OnChar, this);
    SetModEventMask(GetModEventMask() | wxSTC_MOD_INSERTCHECK);
    Bind(wxEVT_STC_MODIFIED, &MyStyledTextCtrl::OnModified, this);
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
    if (GetParent())
        GetParent()->GetEventHandler()->AddPendingEvent(refused);
}

void MyStyledTextCtrl::SetScriptText(const wxString& text)
{
    m_trusted = true;
    SetText(text);
    m_trusted = false;
}

void MyStyledTextCtrl::OnModified(wxStyledTextEvent& event)
{
    event.Skip();
    if (m_trusted || (event.GetModificationType() & wxSTC_MOD_INSERTCHECK) == 0)
        return;
    const wxString text = event.GetText();
    const long invalid = ScriptText::FindInvalidChar(text);
    if (invalid < 0)
        return;
    ChangeInsertion(0, wxString());
    wxCommandEvent refused(EVT_SCRIPT_INVALID_CHAR, GetId());
    refused.SetEventObject(this);
    refused.SetInt(static_cast<int>(invalid) + 1); // 0 marks a typed character
    refused.SetString(ScriptText::DescribeInvalidChar(text, invalid) + "\n");
    if (GetParent())
        GetParent()->GetEventHandler()->AddPendingEvent(refused);
}

} // namespace ovk
