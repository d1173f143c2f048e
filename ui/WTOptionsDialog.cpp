#include "ui/WTOptionsDialog.h"

#include "ui/WTLog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/intl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>

namespace ovk {

const char* const WTOptionsDialog::kCheckboxKeys[] = {"localenable", "logdebug", nullptr};

WTOptionsDialog::WTOptionsDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                 const wxSize& size, long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name.empty() ? wxString(wxDialogNameStr) : name)
{
    auto* outer = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
                              "panel");
    auto* box = new wxBoxSizer(wxVERTICAL);
    m_notebook = new wxNotebook(outer, wxID_ANY, wxDefaultPosition, wxSize(400, 200), 0, "tabs");
    box->Add(m_notebook, 1, wxEXPAND | wxALL, 5);

    // Only settings something reads: a number format of the controller's own would have no
    // value to apply to (the plug-ins and exports format theirs themselves), so there is no
    // page for one.
    auto* advanced = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
    auto* advancedBox = new wxBoxSizer(wxVERTICAL);
    advancedBox->Add(new wxCheckBox(advanced, wxID_ANY, _("enable local control of KMX"), wxDefaultPosition,
                                    wxDefaultSize, 0, wxDefaultValidator, kCheckboxKeys[0]),
                     0, wxEXPAND | wxALL, 5);
    advancedBox->Add(new wxCheckBox(advanced, wxID_ANY, _("log debug information"), wxDefaultPosition,
                                    wxDefaultSize, 0, wxDefaultValidator, kCheckboxKeys[1]),
                     0, wxEXPAND | wxALL, 5);
    advanced->SetSizer(advancedBox);
    m_notebook->AddPage(advanced, _("Advanced"), true);

    box->Add(new wxButton(outer, wxID_OK, _("Close"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                          "button"),
             0, wxALIGN_CENTER | wxALL, 5);
    m_notebook->SetSelection(0);
    outer->SetSizer(box);
    SetSize(400, 300);
    Bind(wxEVT_CHECKBOX, &WTOptionsDialog::OnControlChanged, this);
    LoadSettings();
}

WTOptionsDialog::~WTOptionsDialog() = default;

void WTOptionsDialog::LoadSettings()
{
    wxConfigBase* config = wxConfigBase::Get();
    config->SetPath("/settings");
    for (const char* const* key = kCheckboxKeys; *key != nullptr; ++key) {
        // Only this dialog's own controls: the search by name stays inside the dialog.
        auto* box = dynamic_cast<wxCheckBox*>(FindWindow(*key));
        if (box == nullptr)
            continue;
        bool value = false;
        config->Read(wxString("/settings/") + *key, &value, false);
        box->SetValue(value);
    }
}

void WTOptionsDialog::OnControlChanged(wxCommandEvent& event)
{
    auto* box = dynamic_cast<wxCheckBox*>(event.GetEventObject());
    if (box == nullptr)
        return;
    wxConfigBase* config = wxConfigBase::Get();
    if (!config->Write("/settings/" + box->GetName(), box->GetValue()) || !config->Flush()) {
        WTLog::ErrorBox(_("Error setting option"));
        return;
    }
    // The log keeps its own copy of this one (worker threads ask it): it changes now, not at
    // the next start.
    if (box->GetName() == kCheckboxKeys[1])
        WTLog::SetDebugEnabled(box->GetValue());
}

} // namespace ovk
