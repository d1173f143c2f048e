/*
 * Shows a two-page settings window and keeps its controls and the global wxConfig store in step.
 * The constructor gives each setting's control the name by which LoadSettings later finds it,
 * binds the change events on the dialog and fills the controls last. From then on a change writes
 * its own entry and flushes it, so the Close button has nothing left to save. The debug switch is
 * also handed to WTLog directly.
 */
#include "ui/WTOptionsDialog.h"

#include "ui/WTLog.h"

#include "core/WTNumberFormat.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/intl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

namespace ovk {

// Each string is both a window name and the last part of a config path. Loops stop at the null
// entry, so it must stay last. Entries 0 and 1 are also used by index, so reordering them changes
// which box is the debug switch.
const char* const WTOptionsDialog::kCheckboxKeys[] = {"localenable", "logdebug", nullptr};

WTOptionsDialog::WTOptionsDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                 const wxSize& size, long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name.empty() ? wxString(wxDialogNameStr) : name)
{
    // The dialog itself has no sizer: wxWidgets stretches the single child of a top-level window
    // over its client area, so this panel must stay the only direct child.
    auto* outer = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
                              "panel");
    auto* box = new wxBoxSizer(wxVERTICAL);
    m_notebook = new wxNotebook(outer, wxID_ANY, wxDefaultPosition, wxSize(400, 200), 0, "tabs");
    // Proportion 1 gives the notebook all spare height; the button below keeps its own.
    box->Add(m_notebook, 1, wxEXPAND | wxALL, 5);

    // The number format of the plug-in windows; each one reads it when it starts.
    auto* view = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
                             "panel");
    auto* viewBox = new wxBoxSizer(wxVERTICAL);
    auto* separatorRow = new wxBoxSizer(wxHORIZONTAL);
    // The labels stand level with their controls, which are taller than a line of text.
    separatorRow->Add(new wxStaticText(view, wxID_ANY, _("decimal separator"), wxDefaultPosition, wxDefaultSize, 0,
                                       "staticText"),
                      0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // The order matters: LoadSettings and OnSeparatorChanged both take index 0 as the comma and
    // index 1 as the point.
    const wxString separators[] = {_("comma (1,5)"), _("point (1.5)")};
    separatorRow->Add(new wxChoice(view, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, separators, 0,
                                   wxDefaultValidator, WTNumberFormat::kSeparatorName),
                      0, wxEXPAND | wxALL, 5);
    viewBox->Add(separatorRow, 0, wxEXPAND | wxALL, 5);
    auto* digitsRow = new wxBoxSizer(wxHORIZONTAL);
    digitsRow->Add(new wxStaticText(view, wxID_ANY, _("number of significant digits"), wxDefaultPosition,
                                    wxDefaultSize, 0, "staticText"),
                   0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // The starting number lasts only until LoadSettings runs at the end of the constructor.
    digitsRow->Add(new wxSpinCtrl(view, wxID_ANY, "6", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                                  WTNumberFormat::kMinDigits, WTNumberFormat::kMaxDigits,
                                  WTNumberFormat::kDefaultDigits, WTNumberFormat::kDigitsName),
                   0, wxEXPAND | wxALL, 5);
    viewBox->Add(digitsRow, 0, wxEXPAND | wxALL, 5);
    view->SetSizer(viewBox);
    m_notebook->AddPage(view, _("View"), true);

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
    // Both AddPage calls select their page, which leaves Advanced in front; this brings View back.
    m_notebook->SetSelection(0);
    outer->SetSizer(box);
    // This replaces the size passed to the constructor.
    SetSize(400, 300);
    // Command events rise from the controls through the page and the notebook to the dialog, so
    // one binding per event type is enough. The choice and spin handlers do not look at the
    // sender: a second control of either kind would write to the same key.
    Bind(wxEVT_CHECKBOX, &WTOptionsDialog::OnControlChanged, this);
    Bind(wxEVT_CHOICE, &WTOptionsDialog::OnSeparatorChanged, this);
    Bind(wxEVT_SPINCTRL, &WTOptionsDialog::OnDigitsChanged, this);
    LoadSettings();
}

WTOptionsDialog::~WTOptionsDialog() = default;

void WTOptionsDialog::LoadSettings()
{
    wxConfigBase* config = wxConfigBase::Get();
    // This moves the current path of the shared config object and leaves it there; the checkbox
    // reads below use absolute paths and do not depend on it.
    config->SetPath("/settings");
    for (const char* const* key = kCheckboxKeys; *key != nullptr; ++key) {
        // Only this dialog's own controls: the search by name stays inside the dialog.
        auto* box = dynamic_cast<wxCheckBox*>(FindWindow(*key));
        if (box == nullptr)
            continue;
        bool value = false;
        // A missing entry gives false, so the box starts unticked.
        config->Read(wxString("/settings/") + *key, &value, false);
        box->SetValue(value);
    }
    // An unusable stored format shows the default the plug-ins use in its place.
    const WTNumberFormat format = WTNumberFormat::Read(*config);
    if (auto* choice = dynamic_cast<wxChoice*>(FindWindow(WTNumberFormat::kSeparatorName)))
        choice->SetSelection(format.GetSeparator() == '.' ? 1 : 0);
    if (auto* spin = dynamic_cast<wxSpinCtrl*>(FindWindow(WTNumberFormat::kDigitsName)))
        spin->SetValue(format.GetDigits());
}

// Write may change only the copy in memory, so Flush follows at once to make the entry permanent;
// when Write fails, Flush is not tried.
bool WTOptionsDialog::Store(const wxString& key, const wxString& value)
{
    wxConfigBase* config = wxConfigBase::Get();
    if (!config->Write(key, value) || !config->Flush()) {
        WTLog::ErrorBox(_("Error setting option"));
        return false;
    }
    return true;
}

void WTOptionsDialog::OnSeparatorChanged(wxCommandEvent& event)
{
    Store(WTNumberFormat::kSeparatorKey, event.GetSelection() == 1 ? "." : ",");
}

void WTOptionsDialog::OnDigitsChanged(wxSpinEvent& event)
{
    // The control keeps typed numbers to its range.
    Store(WTNumberFormat::kDigitsKey, wxString::Format("%d", event.GetPosition()));
}

// The box's name completes the path: ticking "logdebug" writes true to "/settings/logdebug".
void WTOptionsDialog::OnControlChanged(wxCommandEvent& event)
{
    auto* box = dynamic_cast<wxCheckBox*>(event.GetEventObject());
    if (box == nullptr)
        return;
    wxConfigBase* config = wxConfigBase::Get();
    if (!config->Write("/settings/" + box->GetName(), box->GetValue()) || !config->Flush()) {
        WTLog::ErrorBox(_("Error setting option"));
        // Leaving here also skips the log update below, so a debug switch that could not be stored
        // does not change the running log.
        return;
    }
    // The log keeps its own copy of this one (worker threads ask it): it changes now, not at
    // the next start.
    if (box->GetName() == kCheckboxKeys[1])
        WTLog::SetDebugEnabled(box->GetValue());
}

} // namespace ovk
