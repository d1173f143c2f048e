#pragma once

#include "core/WTRequest.h"

#include <wx/dialog.h>

#include <vector>

class wxRadioBox;
class wxSpinCtrl;
class wxSpinEvent;

namespace ovk {

// Picks part of a list value (the orders of a harmonic) for the export: a range of list
// elements and whether all, only the odd or only the even ones of it. The range never leaves
// the request's own list range, and From never passes To.
class WTHarmExportSelectionDialog : public wxDialog
{
public:
    enum Filter { kAll = 0, kOdd = 1, kEven = 2 };

    WTHarmExportSelectionDialog(const WTRequest& request, wxWindow* parent, wxWindowID id, const wxString& title,
                                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                                long style = wxDEFAULT_DIALOG_STYLE, const wxString& name = "harmexportselection");
    ~WTHarmExportSelectionDialog() override;

    // The requests for the current choices: one for the whole range with "all", one per odd or
    // even element otherwise (none when the range holds no such element).
    std::vector<WTRequest> GetSelectedRequests() const;

    void OnRangeChanged(wxSpinEvent& event);

private:
    void OnRangeText(wxCommandEvent& event);
    void KeepOrder(bool fromMoved);

    WTRequest m_request;
    wxSpinCtrl* m_from = nullptr;
    wxSpinCtrl* m_to = nullptr;
    wxRadioBox* m_filter = nullptr;
};

} // namespace ovk
