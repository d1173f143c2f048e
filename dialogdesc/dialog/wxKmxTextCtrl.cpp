/*
 * Provides two text fields that turn yellow while they hold a typed value not yet confirmed, and
 * white again on Enter. Both watch wxEVT_CHAR before the native control does, and share
 * KMXDShowEdited for the colours and the notice to the parent window. A key takes effect only if
 * the handler skips the event.
 */
#include "dialogdesc/dialog/wxKmxTextCtrl.h"

#include "dialogdesc/KMXDCommand.h"
#include "dialogdesc/dialog/KMXDEvents.h"

void KMXDShowEdited(wxTextCtrl& control, bool edited)
{
    control.SetBackgroundColour(edited ? wxColour(255, 255, 128) : wxColour(255, 255, 255));
    // Light backgrounds need dark text also under a dark theme.
    control.SetForegroundColour(*wxBLACK);
    if (wxWindow* parent = control.GetParent()) {
        // The queue takes ownership of the event and delivers it later, after the key has been
        // handled.
        auto* event = new ovk::KMXRemoteEvent(edited ? wxEVT_KMX_VALUE_EDITED : wxEVT_KMX_EDIT_DONE,
                                              control.GetId());
        wxQueueEvent(parent, event);
    }
    control.Refresh();
}

wxKmxTextCtrl::wxKmxTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value, long style,
                             const wxString& name)
    : wxTextCtrl(parent, id, value, wxDefaultPosition, wxDefaultSize, style, wxDefaultValidator, name)
{
    Bind(wxEVT_CHAR, &wxKmxTextCtrl::OnChar, this);
}

void wxKmxTextCtrl::ShowEdited(bool edited)
{
    KMXDShowEdited(*this, edited);
}

void wxKmxTextCtrl::OnChar(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
        m_edited = false;
        ShowEdited(false);
    } else if (key != WXK_TAB) {
        // Colour and notice are given once, at the first key after an Enter; further keys change
        // nothing until the next Enter.
        if (!m_edited)
            ShowEdited(true);
        m_edited = true;
    }
    event.Skip();
}

wxKmxBoundedTextCtrl::wxKmxBoundedTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value, int min,
                                           int max, long style, const wxString& name)
    : wxTextCtrl(parent, id, value, wxDefaultPosition, wxDefaultSize, style, wxDefaultValidator, name),
      m_min(min),
      m_max(max)
{
    Bind(wxEVT_CHAR, &wxKmxBoundedTextCtrl::OnChar, this);
}

void wxKmxBoundedTextCtrl::ClampValue()
{
    // ChangeValue sends no text event, where SetValue would. With limits 0 and 100, "250" becomes
    // "100".
    ChangeValue(wxString::Format("%i", KMXDClampNumber(GetValue(), m_min, m_max)));
}

void wxKmxBoundedTextCtrl::ShowEdited(bool edited)
{
    KMXDShowEdited(*this, edited);
}

void wxKmxBoundedTextCtrl::OnChar(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if ((key >= '0' && key <= '9') || key == '-' || key == WXK_BACK || key == WXK_DELETE) {
        m_edited = true;
        ShowEdited(true);
        event.Skip();
    } else if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
        // Clamping comes before Skip, because Skip lets the control raise wxEVT_TEXT_ENTER, whose
        // handler should find the value already within limits.
        ClampValue();
        m_edited = false;
        ShowEdited(false);
        event.Skip();
    } else if (key == WXK_LEFT || key == WXK_UP || key == WXK_RIGHT || key == WXK_DOWN) {
        event.Skip();
    }
    // Every other key is dropped.
}
