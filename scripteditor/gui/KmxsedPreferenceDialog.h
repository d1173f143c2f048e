#pragma once

#include "scripteditor/EditorSettings.h"

#include <wx/dialog.h>

class wxCheckBox;
class wxRadioBox;
class wxSpinCtrl;

namespace ovk {

// The editor settings dialog.
class KmxsedPreferenceDialog : public wxDialog
{
public:
    enum
    {
        kIdLineEnds = 10000,
        kIdLineNumbers = 10001,
        kIdTabWidth = 10002,
        kIdTabWidthText = 10003,
        kIdTooltips = 10004
    };

    KmxsedPreferenceDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                           const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                           long style = wxDEFAULT_DIALOG_STYLE, const wxString& name = "kmxsedpreferencedialog");

    void SetSettings(const EditorSettings& settings);
    void GetSettings(EditorSettings& settings) const;

private:
    wxRadioBox* m_lineEnds = nullptr;
    wxCheckBox* m_lineNumbers = nullptr;
    wxSpinCtrl* m_tabWidth = nullptr;
    wxCheckBox* m_tooltips = nullptr;
};

// Shows the dialog for the record: true and the record updated after OK, false and the
// record unchanged otherwise.
bool RunEditorSettingsDialog(wxWindow* parent, EditorSettings& settings);

} // namespace ovk
