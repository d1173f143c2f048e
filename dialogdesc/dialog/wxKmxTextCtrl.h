#pragma once

// The text controls of the described pages: they show a value that was edited but not yet
// sent (light yellow until Enter), and tell the holder so.

#include <wx/textctrl.h>

// INPUT, DATE and TIME.
class wxKmxTextCtrl : public wxTextCtrl
{
public:
    wxKmxTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value, long style,
                  const wxString& name = "text");

    bool IsEdited() const { return m_edited; }
    void ShowEdited(bool edited);
    // Handles one typed key as the control does (tests send keys through it).
    void OnChar(wxKeyEvent& event);

private:
    bool m_edited = false;
};

// SPIN: digits and '-' only; Enter clamps the text to [MIN, MAX] before it is sent.
class wxKmxBoundedTextCtrl : public wxTextCtrl
{
public:
    wxKmxBoundedTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value, int min, int max,
                         long style, const wxString& name = "text");

    int GetMin() const { return m_min; }
    int GetMax() const { return m_max; }
    bool IsEdited() const { return m_edited; }
    // Rewrites the text as the clamped integer.
    void ClampValue();
    void ShowEdited(bool edited);
    void OnChar(wxKeyEvent& event);

private:
    int m_min;
    int m_max;
    bool m_edited = false;
};

// The edited look of both controls, and the notification to their parent.
void KMXDShowEdited(wxTextCtrl& control, bool edited);
