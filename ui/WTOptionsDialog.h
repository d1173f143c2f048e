#pragma once

#include <wx/dialog.h>

class wxCommandEvent;
class wxConfigBase;
class wxNotebook;
class wxSpinEvent;

namespace ovk {

// The controller's own settings under "/settings": each control bears the name of its key, is
// filled from the store when the dialog opens and written back the moment the user changes it.
class WTOptionsDialog : public wxDialog
{
public:
    WTOptionsDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize,
                    long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER,
                    const wxString& name = wxString());
    ~WTOptionsDialog() override;

    // The settings, read by name. The file store keeps no value types (it reports every entry
    // as text), so each checkbox key is read as a boolean: any non-zero number ticks it. The
    // number format of the plug-in windows is read as they read it.
    void LoadSettings();

    // The keys of the checkboxes, in the order shown.
    static const char* const kCheckboxKeys[];

private:
    void OnControlChanged(wxCommandEvent& event);
    void OnSeparatorChanged(wxCommandEvent& event);
    void OnDigitsChanged(wxSpinEvent& event);
    // Writes and flushes one entry; a failure gets the error box and false.
    bool Store(const wxString& key, const wxString& value);

    wxNotebook* m_notebook = nullptr;
};

} // namespace ovk
