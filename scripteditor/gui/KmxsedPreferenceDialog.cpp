/*
 * Edits an EditorSettings record through a modal dialog whose controls hold the working copy.
 * RunEditorSettingsDialog fills the controls from the record, runs the dialog and reads them back
 * only after OK.
 */
#include "scripteditor/gui/KmxsedPreferenceDialog.h"

#include "appbase/modal/WTModal.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

namespace ovk {

KmxsedPreferenceDialog::KmxsedPreferenceDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                               const wxPoint& pos, const wxSize& size, long style,
                                               const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name)
{
    // The dialog owns the panel and the panel its controls, so the member pointers are never
    // deleted here.
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // SetSettings and GetSettings count on this order: index 0 is DOS/Windows, index 1 Unix.
    const wxString choices[] = {_("DOS/Windows"), _("Unix")};
    m_lineEnds = new wxRadioBox(panel, kIdLineEnds, _("Line wrap sequence"), wxDefaultPosition, wxDefaultSize,
                                2, choices, 1, wxRA_SPECIFY_COLS);
    sizer->Add(m_lineEnds, 0, wxEXPAND | wxALL, 5);
    m_lineNumbers = new wxCheckBox(panel, kIdLineNumbers, _("Show line numbers"));
    sizer->Add(m_lineNumbers, 0, wxALL, 5);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // The control keeps the width within the settings' limits; the 1 stands only until SetSettings
    // puts in the real value.
    m_tabWidth = new wxSpinCtrl(panel, kIdTabWidth, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxSP_ARROW_KEYS, EditorSettings::kMinTabWidth, EditorSettings::kMaxTabWidth, 1);
    row->Add(m_tabWidth, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(new wxStaticText(panel, kIdTabWidthText, _("Tabulator indentation")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    sizer->Add(row, 0, wxEXPAND);
    m_tooltips = new wxCheckBox(panel, kIdTooltips, _("Show value tooltips"));
    sizer->Add(m_tooltips, 0, wxALL, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(panel, wxID_ANY, _("OK"));
    auto* cancel = new wxButton(panel, wxID_ANY, _("Cancel"));
    buttons->Add(ok, 1, wxEXPAND | wxALL, 5);
    buttons->Add(cancel, 1, wxEXPAND | wxALL, 5);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 5);
    // The buttons have no standard ids, so wxDialog's own handling of OK and Cancel does not reach
    // them: without these two bindings a click would do nothing.
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_OK); });
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); });
    panel->SetSizer(sizer);
    // Replaces whatever size the caller passed to the constructor.
    SetSize(wxSize(300, 250));
}

void KmxsedPreferenceDialog::SetSettings(const EditorSettings& settings)
{
    // Any mode other than Unix is shown as DOS/Windows.
    m_lineEnds->SetSelection(settings.lineEndMode == EditorSettings::kLineEndUnix ? 1 : 0);
    m_lineNumbers->SetValue(settings.showLineNumbers);
    m_tabWidth->SetValue(settings.tabWidth);
    m_tooltips->SetValue(settings.showValueTooltips);
}

void KmxsedPreferenceDialog::GetSettings(EditorSettings& settings) const
{
    // Doubling turns the index into the mode: 0 stays 0 and 1 becomes 2. A new choice or another
    // order needs a change here and in SetSettings.
    settings.lineEndMode = 2 * m_lineEnds->GetSelection();
    settings.showLineNumbers = m_lineNumbers->GetValue();
    settings.tabWidth = m_tabWidth->GetValue();
    settings.showValueTooltips = m_tooltips->GetValue();
}

bool RunEditorSettingsDialog(wxWindow* parent, EditorSettings& settings)
{
    KmxsedPreferenceDialog dialog(parent, wxID_ANY, _("Editor settings"));
    dialog.SetSettings(settings);
    if (WTShowModal(dialog) != wxID_OK)
        return false;
    dialog.GetSettings(settings);
    return true;
}

} // namespace ovk
