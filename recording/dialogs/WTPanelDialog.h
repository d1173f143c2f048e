#pragma once

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/sizer.h>

namespace ovk {

// The export dialogs lay their controls out on one panel: with the default size the panel and
// then the dialog fit their contents, a given size stays as it is. Escape and the close box
// mean Cancel.
inline void PutPanel(wxDialog& dialog, wxPanel* panel, wxSizer* contents, const wxSize& size)
{
    panel->SetSizer(contents);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    dialog.SetSizer(outer);
    if (size == wxDefaultSize) {
        contents->SetSizeHints(panel);
        dialog.Fit();
    }
    dialog.SetEscapeId(wxID_CANCEL);
}

} // namespace ovk
