#pragma once

#include <wx/arrstr.h>
#include <wx/dialog.h>

namespace ovk {

// The problem report form: who sends the report, the instrument's calibration and
// adjustment dates and the problem description. Its 11 fields are found by their control
// names ("userinputdatafield" and the index); nothing is validated.
class ErrorReportDialog : public wxDialog
{
public:
    ErrorReportDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER,
                      const wxString& name = wxString());
    ~ErrorReportDialog() override;

    // The 11 texts in field order.
    wxArrayString GetValues() const;
    // Exactly 11 texts fill the fields: 0; any other count changes nothing: -1.
    int SetValues(const wxArrayString& values);
};

} // namespace ovk
